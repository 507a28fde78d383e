#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw::test {

// The real program on the test's X session, in a home of its own (data, config and runtime
// folders) as a returning user, with what end-to-end tests do around it: a text field of this
// process to type into, xclip as another application copying and reading the clipboard, and
// the history file the program writes. Helpers that fail end the test with a fatal failure;
// callers outside a TEST body wrap them in ASSERT_NO_FATAL_FAILURE.
class ProgramSessionTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The defaults of a returning user (no first-run guide, no tutorial) with the extra keys;
    // takes effect at the next start.
    void writeDefaults(const QJsonObject &extra = {});
    // Starts the program and waits until its launch is done (its shortcuts grabbed and the
    // clipboard watched), which a first copy shows.
    void startProgram();
    // Whether a window of the program is mapped (it shows none while idle).
    bool programShowsAWindow() const;
    // Shows `field` and makes it the active window with the keyboard focus.
    void focusField();

    // Another application copies the text and keeps offering it until the next copy.
    void copyWithXclip(const QString &text);
    // The clipboard as another application reads it, in the given target.
    static QByteArray clipboard(const QString &target = QStringLiteral("UTF8_STRING"));
    static QString clipboardText() { return QString::fromUtf8(clipboard()); }

    // The stored history, newest first, without the copy made at start; empty while the
    // program has written none.
    QJsonArray history() const;
    QString newestContent() const;
    // Each stored item's content, in the same order.
    QStringList storedContents() const;

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess app;
    QLineEdit field;

private:
    QJsonArray storedHistory() const;
};

} // namespace sw::test
