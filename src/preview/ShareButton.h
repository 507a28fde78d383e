#pragma once

#include "core/ClipboardItem.h"

#include <QStringList>
#include <QToolButton>

#include <functional>

class QMenu;

namespace sw {

class ImageStore;

// The preview header's share button: a menu of what this machine offers for sharing, today
// "Mail" through xdg-email (without xdg-email the entry is disabled and says what is missing;
// a mail program that does not start, or xdg-email ending with an error, is told under the
// button). Text and links become the
// mail's body, image and file items attachments (images written as PNG into a private temporary
// folder). ProcessFlags::isSharingPickerOpen is true while the menu shows and false after every
// way it closes, also when the button goes. Main thread only.
class ShareButton : public QToolButton
{
    Q_OBJECT
public:
    // Told when a share could not start or ended with an error; the text is for the user.
    using Failed = std::function<void(const QString &text)>;
    // Starts a program with an argument list (never through a shell) and calls failed, at once or
    // later, when it does not start or ends with an error; never when it runs well.
    using Launcher =
        std::function<void(const QString &program, const QStringList &arguments, Failed failed)>;

    static inline const QString NoMailProgramText =
        QStringLiteral("Mail needs xdg-utils, which is not installed");
    static inline const QString MailFailedText = QStringLiteral("Mail could not be started");
    static inline const QString NoMailClientText =
        QStringLiteral("Mail could not be started: no mail program is set up");

    // What to tell of xdg-email's exit code (3: no program handles mailto: links).
    static QString mailFailureText(int exitCode);
    // The launcher used unless a test sets another: a process whose exit code is read.
    static void launchProcess(const QString &program, const QStringList &arguments, Failed failed);

    ShareButton(const ClipboardItem &item, const ImageStore *images, QWidget *parent = nullptr);
    ~ShareButton() override;

    // The xdg-email arguments for the item; empty when it has nothing to share (an image that
    // cannot be loaded, a file item without files, a text that cannot be read whole).
    static QStringList mailArguments(const ClipboardItem &item, const ImageStore *images);

    // Opens the menu (the button's action).
    void showSharePicker();
    void shareByMail();
    // The last thing told about a share that could not start; empty when none.
    QString notice() const { return m_notice; }

    // Tests replace the program lookup and the launcher.
    void setMailProgram(const QString &program) { m_mailProgram = program; }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    QMenu *shareMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pickerClosed();
    void showNotice(const QString &text);

    ClipboardItem m_item;
    const ImageStore *m_images;
    QString m_mailProgram;
    Launcher m_launcher;
    QMenu *m_menu;
    QString m_notice;
    bool m_pickerOpen = false;
};

} // namespace sw
