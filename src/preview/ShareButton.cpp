#include "preview/ShareButton.h"

#include "core/ItemImages.h"
#include "core/ProcessFlags.h"
#include "ui/FocusRing.h"
#include "ui/MenuFocus.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolTip>
#include <QUuid>

namespace sw {

namespace {

// A private folder for shared images; removed when the process ends.
QString shareFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/stashwell-share-XXXXXX"));
    if (!dir.isValid())
        return {};
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir.path();
}

} // namespace

ShareButton::ShareButton(const ClipboardItem &item, const ImageStore *images, QWidget *parent)
    : QToolButton(parent)
    , m_item(item)
    , m_images(images)
    , m_mailProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-email")))
    , m_launcher(&ShareButton::launchProcess)
    , m_menu(new QMenu(this))
{
    setAccessibleName(QStringLiteral("Share"));
    setToolTip(QStringLiteral("Share"));
    setFixedSize(20, 20);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &ShareButton::showSharePicker);
    connect(m_menu, &QMenu::aboutToHide, this, &ShareButton::pickerClosed);
    activateFirstEntryWhenShown(m_menu);
}

ShareButton::~ShareButton()
{
    // The menu goes first, while this object is whole: hiding it must not call back into us.
    m_menu->disconnect(this);
    delete m_menu;
    pickerClosed();
}

QStringList ShareButton::mailArguments(const ClipboardItem &item, const ImageStore *images)
{
    using Type = ClipboardItem::ClipboardType;
    switch (item.type) {
    case Type::Text:
    case Type::Url: {
        WholeText text = item.content.whole();
        if (!text)
            return {};
        return {QStringLiteral("--body"), std::move(text).text()};
    }
    case Type::File: {
        QStringList args;
        for (const QUrl &url : item.fileURLs.value_or(QList<QUrl>{})) {
            if (url.isLocalFile())
                args << QStringLiteral("--attach") << url.toLocalFile();
        }
        return args;
    }
    case Type::Image: {
        if (!images)
            return {};
        const QImage image = ItemImages::loadImage(item, *images);
        const QString folder = shareFolder();
        if (image.isNull() || folder.isEmpty())
            return {};
        const QString path = folder + u'/' + item.id.toString(QUuid::WithoutBraces).toUpper() +
                             QStringLiteral(".png");
        if (!image.save(path, "PNG"))
            return {};
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return {QStringLiteral("--attach"), path};
    }
    }
    return {};
}

void ShareButton::showSharePicker()
{
    m_menu->clear();
    QAction *mail = m_menu->addAction(QStringLiteral("Mail"));
    if (m_mailProgram.isEmpty()) {
        // Said where the user looks for it, rather than a button that does nothing.
        mail->setText(NoMailProgramText);
        mail->setEnabled(false);
    } else {
        connect(mail, &QAction::triggered, this, &ShareButton::shareByMail);
    }
    m_pickerOpen = true;
    ProcessFlags::isSharingPickerOpen = true;
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

QString ShareButton::mailFailureText(int exitCode)
{
    // xdg-email's exit codes: 3 says that no method is available for mailto: links.
    constexpr int NoToolFound = 3;
    return exitCode == NoToolFound ? NoMailClientText : MailFailedText;
}

void ShareButton::launchProcess(const QString &program, const QStringList &arguments, Failed failed)
{
    // Not a child of the button: the mail program may outlive the preview, and a QProcess that
    // is deleted while it runs kills it. It deletes itself when it ends (one still running when
    // the program quits is left to run on).
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // Its messages name the mail's body, which is clipboard content: not for our log.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         failed(MailFailedText);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             failed(MailFailedText);
                         else if (exitCode != 0)
                             failed(mailFailureText(exitCode));
                         process->deleteLater();
                     });
    process->start();
}

void ShareButton::shareByMail()
{
    if (m_mailProgram.isEmpty() || !m_launcher)
        return;
    const QStringList args = mailArguments(m_item, m_images);
    if (args.isEmpty()) {
        // A text or link has nothing to share only when it cannot be read whole: never a mail
        // with part of it.
        if (m_item.type == ClipboardItem::ClipboardType::Text ||
            m_item.type == ClipboardItem::ClipboardType::Url)
            showNotice(WholeText::unreadableWhy());
        return;
    }
    QPointer<ShareButton> self(this);
    m_launcher(m_mailProgram, args, [self](const QString &text) {
        if (self)
            self->showNotice(text);
    });
}

void ShareButton::showNotice(const QString &text)
{
    m_notice = text;
    setAccessibleDescription(text);
    QToolTip::showText(mapToGlobal(QPoint(0, height())), text, this);
}

void ShareButton::pickerClosed()
{
    if (!m_pickerOpen)
        return;
    m_pickerOpen = false;
    ProcessFlags::isSharingPickerOpen = false;
}

void ShareButton::paintEvent(QPaintEvent *)
{
    // A box with an arrow leaving it upwards.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(underMouse() ? 0.9 : 0.6);
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF box(5, 8, 10, 9);
    painter.drawPolyline(QPolygonF{QPointF(box.left() + 3, box.top()), box.topLeft(),
                                   box.bottomLeft(), box.bottomRight(), box.topRight(),
                                   QPointF(box.right() - 3, box.top())});
    painter.drawLine(QPointF(10, 3), QPointF(10, 12));
    painter.drawPolyline(QPolygonF{QPointF(7.5, 5.5), QPointF(10, 3), QPointF(12.5, 5.5)});
    paintFocusRing(painter, *this);
}

} // namespace sw
