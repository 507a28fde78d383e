#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace sw::JsonSpelling {

// A JSON value that the history reader took (valid JSON), spelled as JsonWriter writes it: no
// spaces outside strings, each string decoded and encoded again; the string whose bytes lie
// between skipFrom and skipTo (within its quotes) becomes "". So two spellings of one value,
// say another program's and ours, give the same bytes. Nothing when a string holds a lone
// surrogate: the writer writes one as "?", which would not read back the same. Safe from any
// thread.
std::optional<QByteArray> writersForm(QByteArrayView json, qsizetype skipFrom = -1,
                                      qsizetype skipTo = -1);

} // namespace sw::JsonSpelling
