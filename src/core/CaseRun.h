#pragma once

#include <QByteArrayView>

namespace sw::caserun {

// Where `bytes` (UTF-8, such as a long text's stored bytes) hold `run` with each of its
// characters spelt as itself or as the character at the same place of `mates`, which has as many
// bytes (its other case): the first such place at or after `from`, or -1. Whole characters are
// compared, so a byte of one spelling and a byte of the other never make a third character. An
// empty run is found at `from`.
qsizetype findEitherCase(QByteArrayView bytes, QByteArrayView run, QByteArrayView mates,
                         qsizetype from = 0);

} // namespace sw::caserun
