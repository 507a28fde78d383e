#pragma once

// The fakes in this folder stand in for the platform in tests and benchmarks only; the program
// never contains one. Only stashwell_platform_testing makes them available.
#ifndef STASHWELL_PLATFORM_TESTING
#error "platform/memory holds test fakes: link stashwell_platform_testing (tests and benchmarks)"
#endif
