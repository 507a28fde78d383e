#pragma once

namespace sw::test {

// How long X11 tests wait for another client or the server: generous, since a busy machine with
// a dozen X servers can take seconds for what is otherwise instant. Waits end as soon as their
// condition holds.
inline constexpr int WaitMs = 15000;

} // namespace sw::test
