/*
 * Turns the kinds detected in a clipboard item into titled closures and carries out what those
 * closures ask for. actions() runs the analyzer once and only builds the list; the pasteboard and
 * the workspace are not touched until a closure runs. The closures end in copyToPasteboard(),
 * copyJsonResult(), openURL() or revealInFinder(), or show a feedback message when the content
 * cannot be read. Colour, address, phone and path texts are ready when the list is returned, while
 * JSON and code results are made when chosen.
 */
#include "quickactions/QuickActions.h"

#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/Workspace.h"
#include "quickactions/QuickActionAnalyzer.h"
#include "quickactions/QuickActionFeedback.h"
#include "ui/PeopleText.h"

#include <QPointer>
#include <QUrl>

namespace sw {
namespace {

using Kind = DetectedContentType::Kind;

QString copiedMessage()
{
    return QStringLiteral("Copied!");
}

QString invalidJsonMessage()
{
    return QStringLiteral("Invalid JSON");
}

} // namespace

QuickActions::QuickActions(const QuickActionServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

QList<QuickAction> QuickActions::actions(const ClipboardItem &item)
{
    QList<QuickAction> list;
    QPointer<QuickActions> self(this);
    // Adapts an effect without arguments to an action that ignores the item it is handed, because
    // the effects carry their own data. It refers to the local list, so it must not be kept beyond
    // this call.
    const auto add = [&](const char *title, const char *icon, std::function<void()> effect) {
        list.append({QUuid::createUuid(), textForPeople(QString::fromUtf8(title)),
                     QString::fromUtf8(icon),
                     [effect = std::move(effect)](const ClipboardItem &) { effect(); }});
    };
    // Takes a finished text. copyJson below takes a function instead and runs it on activation, so
    // a long document is not rewritten just to fill a menu.
    const auto copy = [self](QString text) {
        return [self, text = std::move(text)] {
            if (self)
                self->copyToPasteboard(text);
        };
    };
    const auto copyJson = [self](std::function<std::optional<QString>()> make) {
        return [self, make = std::move(make)] {
            if (self)
                self->copyJsonResult(make());
        };
    };

    for (const DetectedContentType &kind : QuickActionAnalyzer::detect(item)) {
        const ColorChannels color = kind.color;
        // A reference into the loop's range. The closures below capture it by value, so each owns
        // a string that stays valid after the loop.
        const QString &text = kind.text;
        switch (kind.kind) {
        // A colour kind offers the two notations it is not written in: #3366CC gives rgb(51, 102,
        // 204) and hsl(220, 60%, 50%).
        case Kind::ColorHex:
            add("Copy as RGB", "paintpalette", copy(QuickActionAnalyzer::rgbString(color)));
            add("Copy as HSL", "paintpalette.fill", copy(QuickActionAnalyzer::hslString(color)));
            break;
        case Kind::ColorRGB:
            add("Copy as Hex", "number", copy(QuickActionAnalyzer::hexString(color)));
            add("Copy as HSL", "paintpalette.fill", copy(QuickActionAnalyzer::hslString(color)));
            break;
        case Kind::ColorHSL:
            add("Copy as Hex", "number", copy(QuickActionAnalyzer::hexString(color)));
            add("Copy as RGB", "paintpalette", copy(QuickActionAnalyzer::rgbString(color)));
            break;
        case Kind::Json:
            add("Pretty Print", "text.alignleft", copyJson([text] {
                    return QuickActionAnalyzer::reserializeJSON(
                        text, JsonReformatter::Style::PrettySorted);
                }));
            add("Minify", "arrow.right.arrow.left", copyJson([text] {
                    return QuickActionAnalyzer::reserializeJSON(text,
                                                                JsonReformatter::Style::Compact);
                }));
            add("Copy as String", "doc.text",
                copyJson([text] { return QuickActionAnalyzer::escapeForStringLiteral(text); }));
            break;
        case Kind::Email:
            add("Compose Email", "envelope", [self, text] {
                if (self)
                    self->openURL(QStringLiteral("mailto:"), text);
            });
            add("Copy Address", "at", copy(text));
            break;
        case Kind::Phone:
            add("Call via FaceTime", "phone", [self, digits = kind.digits] {
                if (self)
                    self->openURL(QStringLiteral("facetime:"), digits);
            });
            add("Copy Digits Only", "number", copy(kind.digits));
            break;
        case Kind::Code:
            // The trimmed text never starts indented; the item's own lines are what to de-indent.
            // Worked out when chosen, so opening a menu on a long text stays cheap.
            add("Copy Without Indentation", "decrease.indent", [self, content = item.content] {
                if (!self)
                    return;
                const WholeText whole = content.whole();
                // Reading the content whole can fail; the reason is then shown and the clipboard
                // stays as it was.
                if (!whole) {
                    self->m_services.feedback.show(whole.why());
                    return;
                }
                // A blank line, "    if (x)" and "        y();" become "if (x)" and "    y();":
                // the blank edge line goes, then the four spaces both lines share.
                self->copyToPasteboard(QuickActionAnalyzer::removeCommonIndentation(
                    QuickActionAnalyzer::withoutBlankEdgeLines(whole.text())));
            });
            add("Wrap in Code Block", "chevron.left.forwardslash.chevron.right", [self, text] {
                // The fences get lines of their own, so a one-line text becomes three lines.
                if (self)
                    self->copyToPasteboard(QStringLiteral("```\n") + text +
                                           QStringLiteral("\n```"));
            });
            break;
        case Kind::FilePath: {
            // Expanded before the texts are cut from it: with the home folder /home/user,
            // "~/a/b.txt" gives the file name "b.txt" and the parent "/home/user/a".
            const QString path = QuickActionAnalyzer::expandTilde(text);
            add("Open in Finder", "folder", [self, path] {
                if (self)
                    self->revealInFinder(path);
            });
            add("Copy Filename Only", "doc", copy(QuickActionAnalyzer::lastPathComponent(path)));
            add("Copy Parent Directory", "folder.fill",
                copy(QuickActionAnalyzer::deletingLastPathComponent(path)));
            break;
        }
        }
    }
    return list;
}

void QuickActions::copyToPasteboard(const QString &text)
{
    PasteboardContent content;
    content.setString(PasteboardType::String, text);
    m_services.pasteboard.writeAsCopy(content);
    m_services.feedback.show(copiedMessage());
}

void QuickActions::copyJsonResult(const std::optional<QString> &text)
{
    if (text)
        copyToPasteboard(*text);
    else
        m_services.feedback.show(invalidJsonMessage());
}

void QuickActions::openURL(const QString &prefix, const QString &value)
{
    // Strict mode refuses a malformed address where the default tolerant mode would try to correct
    // it. The check below then returns without opening anything.
    const QUrl url(prefix + value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    m_services.workspace.openURL(url);
}

void QuickActions::revealInFinder(const QString &path)
{
    m_services.workspace.revealFile(path);
}

} // namespace sw
