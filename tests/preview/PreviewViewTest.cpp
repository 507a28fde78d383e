/*
 * Checks what a preview shows and does for a clipboard item: its body, buttons, information row,
 * menus, window, and its behaviour under the keyboard and a screen reader. A test builds a
 * PreviewView, the PreviewPanel around one, or a single control from an item and services(), then
 * triggers it and looks for the effect in the manager, pinboards, workspace or a callback.
 * Scheduled work waits for runPending() or advance(), while window activation and mail programs
 * are real and are waited for with a time limit. The browser lookup and the sharing flag belong to
 * the whole process, so they must not be left changed for later tests.
 */
#include "preview/PreviewView.h"

#include "PreviewFixture.h"
#include "core/PinboardManager.h"
#include "core/ProcessFlags.h"
#include "preview/ArrowStrip.h"
#include "preview/CheckerboardImageView.h"
#include "preview/DefaultBrowser.h"
#include "preview/FilePreviewRow.h"
#include "preview/InfoRowButton.h"
#include "preview/PinboardMenuButton.h"
#include "preview/PreviewEditingState.h"
#include "preview/PreviewInfoRow.h"
#include "preview/PreviewPanel.h"
#include "preview/ShareButton.h"
#include "support/AccessibleEvents.h"
#include "support/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;
using Body = PreviewView::BodyKind;

// With highlighting on, this must be recognised as code from its text alone: nothing in the item
// marks it as such.
const QString codeText = QStringLiteral("int main() {\n    return 0; // done\n}\n");

class PreviewViewTest : public test::PreviewFixture
{
protected:
    // The view is given the fixture's editing state, so it must not outlive the fixture; the
    // returned pointer normally ends with the test body or, for a temporary, with the statement.
    // At a width of 500 the default arrowX of 250 is the middle.
    std::unique_ptr<PreviewView> makeView(const ClipboardItem &item, double arrowX = 250,
                                          PreviewCallbacks callbacks = {})
    {
        auto view = std::make_unique<PreviewView>(item, services(), editing, arrowX, callbacks);
        view->resize(500, 412);
        return view;
    }

    PreviewEditingState editing;
};

TEST_F(PreviewViewTest, TextBodyFollowsRichTextAndTheHighlightingSetting)
{
    // Each check builds a new view after the setting has changed. Highlighting needs both the
    // setting and a text that looks like code: the greeting stays plain with the setting on, the
    // code with it off.
    settings->setSyntaxHighlighting(true);
    EXPECT_EQ(makeView(textItem(QStringLiteral("hello there")))->bodyKind(), Body::PlainText);
    EXPECT_EQ(makeView(textItem(codeText))->bodyKind(), Body::HighlightedCode);
    settings->setSyntaxHighlighting(false);
    EXPECT_EQ(makeView(textItem(codeText))->bodyKind(), Body::PlainText);

    ClipboardItem rich = textItem(QStringLiteral("bold"));
    rich.hasRTF = true;
    // The file is missing: the plain text shows.
    EXPECT_EQ(makeView(rich)->bodyKind(), Body::PlainText);
    // Stored under the item's id, which is how the next view of the unchanged item finds it. The
    // hasRTF flag alone was not enough above.
    rtf->save(QByteArray("{\\rtf1\\ansi {\\b bold}}"), rich.id);
    EXPECT_EQ(makeView(rich)->bodyKind(), Body::RichText);
}

TEST_F(PreviewViewTest, LinksShowTheirPageOnlyForWebAddresses)
{
    // The Url type alone does not bring up a page: the text must also pass as a web address, or
    // the body falls back to plain text as in the loop below.
    EXPECT_EQ(makeView(textItem(QStringLiteral("https://example.com"), Type::Url))->bodyKind(),
              Body::LinkPage);
    for (const QString &text :
         {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/hosts"),
          QStringLiteral("not a link")}) {
        auto view = makeView(textItem(text, Type::Url));
        EXPECT_EQ(view->bodyKind(), Body::PlainText) << text.toStdString();
        // Opening it does nothing and closes nothing.
        bool closed = false;
        PreviewInfoRow row(textItem(text, Type::Url), text, services(),
                           [&closed] { closed = true; });
        // Called directly, so the refusal is tested in the method itself and does not depend on a
        // button being shown or hidden.
        row.openInBrowser();
        EXPECT_FALSE(closed);
    }
    // Checked once after the loop, it covers all three refused texts.
    EXPECT_TRUE(workspace.openedURLs().isEmpty());
}

TEST_F(PreviewViewTest, EditButtonByType)
{
    int imageEditors = 0;
    PreviewCallbacks callbacks;
    // Images have a callback of their own, apart from onOpenEditor, so the count shows that the
    // click took this path.
    callbacks.onOpenImageEditor = [&imageEditors](const ClipboardItem &) { ++imageEditors; };
    ClipboardItem file = textItem(QStringLiteral("a.txt"), Type::File);
    file.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    // A file has no edit button at all, so callers must expect a null pointer here.
    EXPECT_EQ(makeView(file)->editButton(), nullptr);

    auto image = makeView(textItem(QStringLiteral("Image"), Type::Image), 250, callbacks);
    ASSERT_NE(image->editButton(), nullptr);
    image->editButton()->click();
    EXPECT_EQ(imageEditors, 1);
    EXPECT_EQ(image->bodyKind(), Body::Image);
    // The image cannot be loaded: the checkerboard alone.
    EXPECT_TRUE(static_cast<CheckerboardImageView *>(image->body())->image().isNull());
    EXPECT_NE(makeView(textItem(QStringLiteral("t")))->editButton(), nullptr);
}

// An image's preview opens on the picture, read as a picture of that kind and size (the texts
// its header and info row show).
TEST_F(PreviewViewTest, AnImagePreviewOpensOnThePictureSayingItsKindAndSize)
{
    auto view = makeView(textItem(QStringLiteral("1200 \u00D7 800"), Type::Image));
    ASSERT_EQ(view->bodyKind(), Body::Image);
    // The picture comes before the buttons when the preview is given the focus, which needs a body
    // that can take it; the focusable state is checked below.
    EXPECT_EQ(view->firstFocus(), view->body());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view->body());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Graphic);
    EXPECT_TRUE(face->state().focusable);
    // The name is put together from the kind and the item's own text, here "Image" and "1200 ×
    // 800", with a comma between them.
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Image, 1200 \u00D7 800"));
}

TEST_F(PreviewViewTest, EditOpensTheEditorOverThePreviewWindow)
{
    // A second window with a place and size of its own, so that its frame cannot be mistaken for
    // the panel's.
    QWidget focused;
    focused.setGeometry(10, 10, 300, 200);
    focused.show();
    const ClipboardItem item = textItem(QStringLiteral("edit me"));
    PreviewPanel panel(item, services(), 400);
    std::optional<QRect> frame;
    PreviewCallbacks callbacks;
    callbacks.onOpenEditor = [&frame](const ClipboardItem &, const QRect &r) { frame = r; };
    panel.setCallbacks(callbacks);
    panel.setGeometry(150, 100, 500, 412);
    panel.setContent(item);
    panel.show();
    // The focus is elsewhere (the drawer, in the program): the editor still goes over the preview.
    focused.activateWindow();
    // Activation is up to the window system and comes later than the call, so it is waited for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focused));
    // Without this the test could pass for the wrong reason: were the panel the active window, an
    // editor placed over the active window would land on the right frame too.
    ASSERT_EQ(QApplication::activeWindow(), &focused);
    ASSERT_NE(panel.view()->editButton(), nullptr);
    panel.view()->editButton()->click();
    ASSERT_TRUE(frame.has_value());
    // The editor gets the outer frame, window decoration included, and not geometry(), which
    // leaves it out.
    EXPECT_EQ(*frame, panel.frameGeometry());
    EXPECT_NE(*frame, focused.frameGeometry());
}

TEST_F(PreviewViewTest, InformationRowByType)
{
    const auto texts = [this](const ClipboardItem &item) {
        return makeView(item)->infoRow()->texts();
    };
    // Spaces and the line break count as characters: a, b, space, c, break, d make 6. Words are
    // split at both, giving ab, c and d. The dots between the parts are texts too, hence five
    // entries.
    EXPECT_EQ(
        texts(textItem(QStringLiteral("ab c\nd"))),
        (QStringList{QStringLiteral("6 characters"), QStringLiteral("·"), QStringLiteral("3 words"),
                     QStringLiteral("·"), QStringLiteral("2 lines")}));
    EXPECT_EQ(makeView(textItem(QStringLiteral("x")))->infoRow()->button(), nullptr);

    ClipboardItem file = textItem(QStringLiteral("a.txt, b.txt"), Type::File);
    // A file item without any URL has nothing to reveal and so gets no button.
    EXPECT_EQ(makeView(file)->infoRow()->button(), nullptr);
    // The web address between the two files must be left out of the paths while the files keep
    // their order.
    file.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                                QUrl(QStringLiteral("https://example.com/not-a-file")),
                                QUrl::fromLocalFile(QStringLiteral("/srv/b.txt"))};
    // A list of lists, with one entry for each call: two calls with one file each would fail the
    // comparison, though they name the same files.
    QList<QStringList> revealed;
    PreviewServices revealing = services();
    revealing.revealFiles = [&revealed](const QStringList &paths) { revealed.append(paths); };
    // Built by hand, as makeView() would pass the plain services() without the reveal function.
    PreviewView view(file, revealing, editing, 250, {});
    ASSERT_NE(view.infoRow()->button(), nullptr);
    EXPECT_EQ(view.infoRow()->button()->text(), QStringLiteral("Show in Files"));
    view.infoRow()->button()->click();
    // One file-manager window with both local files selected; nothing is opened.
    EXPECT_EQ(revealed, QList<QStringList>{(QStringList{QStringLiteral("/tmp/a.txt"),
                                                        QStringLiteral("/srv/b.txt")})});
    // With revealFiles set, the workspace must not be asked as well, or the files would be shown
    // twice.
    EXPECT_TRUE(workspace.revealedFiles().isEmpty());
    EXPECT_TRUE(workspace.openedURLs().isEmpty());

    bool closedAll = false;
    // Set before the row is built, because the row asks for the browser's name on its own and
    // needs no call from the test.
    DefaultBrowser::setLookup([] {
        return std::optional<DefaultBrowser::Entry>({QStringLiteral("org.mozilla.firefox"), {}});
    });
    PreviewInfoRow link(textItem(QStringLiteral("https://example.com/x"), Type::Url), QString(),
                        services(), [&closedAll] { closedAll = true; });
    ASSERT_NE(link.button(), nullptr);
    // The row shows at once; the browser's name follows when the desktop has told it.
    EXPECT_EQ(link.button()->text(), QStringLiteral("Open in Browser"));
    // Runs the lookup and delivers its answer to the row, which changes the button's text in
    // place.
    scheduler.runPending();
    EXPECT_EQ(link.button()->text(), QStringLiteral("Open in Firefox"));
    // A row made after the answer is known carries the name from the start: there is no
    // runPending() between building it and reading its text.
    EXPECT_EQ(PreviewInfoRow(textItem(QStringLiteral("https://example.com/y"), Type::Url),
                             QString(), services(), {})
                  .button()
                  ->text(),
              QStringLiteral("Open in Firefox"));
    // The lookup is shared by the whole process, so it goes back to one that finds nothing.
    DefaultBrowser::setLookup([] { return std::optional<DefaultBrowser::Entry>(); });
    EXPECT_EQ(link.texts(), QStringList{QStringLiteral("https://example.com/x")});
    link.button()->click();
    EXPECT_EQ(workspace.openedURLs(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});
    // Opening a link that is accepted also closes the preview, unlike the refused addresses in the
    // links test, where the same callback stays silent.
    EXPECT_TRUE(closedAll);
}

TEST_F(PreviewViewTest, CopyToClipboardPutsTheImageBackOnTop)
{
    const ClipboardItem first = addItem(textItem(QStringLiteral("first")));
    // Added last, so this item is on top and the other one has to move for the check to hold.
    addItem(textItem(QStringLiteral("second")));
    PreviewInfoRow row(first, first.content.whole().text(), services(), {});
    row.copyToClipboard();
    // The copy reaches the history through the scheduler, so the order is only looked at after
    // this.
    scheduler.runPending();
    // Compared by id and not by text, so a new entry with the same words would not pass for the
    // old one.
    EXPECT_EQ(manager->history().first().id, first.id);
}

TEST_F(PreviewViewTest, PinboardMenuTogglesAndMakesNewPinboards)
{
    // The item is never added to the history: pinning works by its id alone.
    const ClipboardItem item = textItem(QStringLiteral("pinned"));
    auto view = makeView(item);
    view->show();
    // The focus goes back to the button, which says nothing of it: each choice is told.
    test::AccessibleEvents heard;
    PinboardMenuButton *menu = view->pinboardMenu();
    ASSERT_NE(menu, nullptr);
    // The actions are made from the pinboards as they are at this moment, so the menu has to be
    // rebuilt after the boards change and before its actions are read.
    menu->rebuildMenu();
    // No pinboards: only "New Pinboard", no divider.
    ASSERT_EQ(menu->pinboardMenu()->actions().size(), 1);
    EXPECT_EQ(menu->pinboardMenu()->actions().first()->text(), QStringLiteral("New Pinboard"));
    menu->pinboardMenu()->actions().first()->trigger();
    ASSERT_EQ(pinboards->pinboards().size(), 1);
    EXPECT_EQ(pinboards->pinboards().first().name, QStringLiteral("Untitled"));
    // Making a pinboard from this menu does not pin the item to it; that is a separate choice.
    EXPECT_TRUE(pinboards->pinboards().first().itemIds.isEmpty());

    Pinboard second;
    second.name = QStringLiteral("Work");
    second.color = PinboardColor::Blue;
    pinboards->appendPinboard(second);
    // Pinned through the manager and not the menu, so these two changes must not be announced.
    pinboards->addItem(item.id, pinboards->pinboards().at(0).id);
    pinboards->addItem(item.id, second.id);
    EXPECT_EQ(menu->pinboardsHoldingItem().size(), 2);
    menu->rebuildMenu();
    const QList<QAction *> actions = menu->pinboardMenu()->actions();
    // Two pinboards in their stored order, the divider and "New Pinboard" make four; the divider
    // appears only when there are boards above it.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions.at(0)->isChecked());
    EXPECT_TRUE(actions.at(1)->isChecked());
    EXPECT_TRUE(actions.at(2)->isSeparator());
    actions.at(0)->trigger();
    // Unpinning touches the chosen board only: the item must still be on the second one.
    EXPECT_FALSE(pinboards->pinboards().at(0).itemIds.contains(item.id));
    EXPECT_TRUE(pinboards->pinboards().at(1).itemIds.contains(item.id));
    // The same action is used again without a rebuild, so it has to look at the present state to
    // know whether to pin or unpin.
    actions.at(0)->trigger();
    // One announcement for each of the three menu choices, in order. The unnamed board is spoken
    // of by its shown name, "Untitled".
    EXPECT_EQ(heard.announcements(),
              (QStringList{"New pinboard added", "Removed from Untitled", "Pinned to Untitled"}));
}

TEST_F(PreviewViewTest, DotStripHasOneDotPerPinboard)
{
    QList<Pinboard> boards(3);
    boards[0].color = PinboardColor::Red;
    boards[1].color = PinboardColor::Green;
    boards[2].color = PinboardColor::Blue;
    // Dots 14 wide with gaps of 6: the width is 3 * 14 + 2 * 6 = 54 and the height is that of one
    // dot.
    const QImage strip = PinboardMenuButton::dotStrip(boards, 14, 6);
    EXPECT_EQ(strip.size(), QSize(54, 14));
    // The dots' centres lie 14 + 6 = 20 apart, at x = 7, 27 and 47, so this pixel and the next one
    // checked are well inside their dots, away from softened edges.
    EXPECT_EQ(strip.pixelColor(7, 7).rgb(), PinboardMenuButton::colorOf(PinboardColor::Red).rgb());
    EXPECT_EQ(strip.pixelColor(27, 7).rgb(),
              PinboardMenuButton::colorOf(PinboardColor::Green).rgb());
    // x = 17 falls in the first gap, from 14 to 19, which must stay transparent.
    EXPECT_EQ(strip.pixelColor(17, 7).alpha(), 0);
    // No pinboards give a null image, not one of zero dots, so callers can test it with isNull().
    EXPECT_TRUE(PinboardMenuButton::dotStrip({}, 14, 6).isNull());
}

TEST_F(PreviewViewTest, ShareMenuOffersMailAndClearsThePickerFlag)
{
    ClipboardItem files = textItem(QStringLiteral("a, b"), Type::File);
    files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                                 QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))};
    // Each path follows an --attach of its own. The space in "a b.txt" needs no quoting, because
    // the arguments stay a list and are not joined into a command line.
    EXPECT_EQ(ShareButton::mailArguments(files, images.get()),
              (QStringList{QStringLiteral("--attach"), QStringLiteral("/tmp/a b.txt"),
                           QStringLiteral("--attach"), QStringLiteral("/tmp/c.txt")}));
    const ClipboardItem link = textItem(QStringLiteral("https://example.com"), Type::Url);
    EXPECT_EQ(ShareButton::mailArguments(link, images.get()),
              (QStringList{QStringLiteral("--body"), QStringLiteral("https://example.com")}));
    // No picture was stored for this image item, so there is nothing to attach. An empty list
    // means there is nothing to send, as for the file item without files below.
    EXPECT_TRUE(ShareButton::mailArguments(textItem(QStringLiteral("x"), Type::Image), images.get())
                    .isEmpty());
    ClipboardItem noFiles = textItem(QStringLiteral("none"), Type::File);
    EXPECT_TRUE(ShareButton::mailArguments(noFiles, images.get()).isEmpty());

    QStringList launched;
    {
        // On the heap and without a parent, so that the test can destroy it at a chosen moment,
        // while its menu is open.
        auto *button = new ShareButton(link, images.get());
        button->setMailProgram(QStringLiteral("/usr/bin/xdg-email"));
        // Stands in for starting a process: it records the program and its arguments as one list
        // and never reports a failure.
        button->setLauncher(
            [&launched](const QString &program, const QStringList &args, ShareButton::Failed) {
                launched = QStringList{program} + args;
            });
        button->showSharePicker();
        EXPECT_TRUE(ProcessFlags::isSharingPickerOpen);
        ASSERT_EQ(button->shareMenu()->actions().size(), 1);
        EXPECT_EQ(button->shareMenu()->actions().first()->text(), QStringLiteral("Mail"));
        button->shareMenu()->actions().first()->trigger();
        // Triggering an action from code does not close its menu, so it is hidden here; hiding is
        // what clears the flag.
        button->shareMenu()->hide();
        EXPECT_FALSE(ProcessFlags::isSharingPickerOpen);
        // Opened again and the button goes while the menu shows.
        button->showSharePicker();
        EXPECT_TRUE(ProcessFlags::isSharingPickerOpen);
        // The menu never gets to close in the usual way here, so destroying the button has to
        // clear the flag, or it would stay set for the rest of the process.
        delete button;
    }
    EXPECT_FALSE(ProcessFlags::isSharingPickerOpen);
    EXPECT_EQ(launched, (QStringList{QStringLiteral("/usr/bin/xdg-email"), QStringLiteral("--body"),
                                     QStringLiteral("https://example.com")}));

    // Without xdg-email, or when it does not start, the user is told so.
    ShareButton without(link, images.get());
    without.setMailProgram(QString());
    without.showSharePicker();
    // The menu still opens with its one entry, but that entry is the disabled explanation and not
    // "Mail".
    ASSERT_EQ(without.shareMenu()->actions().size(), 1);
    EXPECT_EQ(without.shareMenu()->actions().first()->text(), ShareButton::NoMailProgramText);
    EXPECT_FALSE(without.shareMenu()->actions().first()->isEnabled());
    without.shareMenu()->hide();
    EXPECT_FALSE(ProcessFlags::isSharingPickerOpen);

    ShareButton failing(link, images.get());
    failing.setMailProgram(QStringLiteral("/nonexistent/xdg-email"));
    // No launcher is set, so a real start is tried and fails. The failure may arrive through the
    // event loop, hence the wait of up to five seconds.
    failing.shareByMail();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failing.notice().isEmpty(); }, 5000));
    EXPECT_EQ(failing.notice(), ShareButton::MailFailedText);
    // The notice is also the button's accessible description, so a screen reader can reach the
    // same words.
    EXPECT_EQ(failing.accessibleDescription(), ShareButton::MailFailedText);
}

// xdg-email starts, but ends with an error: with no mail program set up it exits 3.
TEST_F(PreviewViewTest, ShareByMailTellsWhenXdgEmailEndsWithAnError)
{
    const ClipboardItem link = textItem(QStringLiteral("https://example.com"), Type::Url);
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // An exit code of 0 leaves no notice, 3 has a text of its own, and 4 gets the general failure
    // text that a program which cannot start gets too.
    const struct
    {
        int exitCode;
        QString notice;
    } cases[] = {
        {0, QString()},
        {3, ShareButton::NoMailClientText},
        {4, ShareButton::MailFailedText},
    };
    for (const auto &c : cases) {
        QFile stub(bin.filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes its arguments next to itself, since $0 is the path it was started by. It manages
        // with PATH cut down to one directory because /bin/sh is named in full and echo is built
        // into the shell.
        stub.write("#!/bin/sh\necho \"$@\" > \"$0.args\"\nexit " + QByteArray::number(c.exitCode) +
                   "\n");
        // The script must be flushed and closed before it is run: Linux refuses to execute a file
        // that is still open for writing.
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A file left from the round before would end the wait below at once, before this round's
        // script had run.
        QFile::remove(bin.filePath(QStringLiteral("xdg-email.args")));
        test::ScopedEnvironment environment;
        // Only the stub's directory is searched, so an xdg-email installed on the machine cannot
        // be started. It is set before the button is built, so the button cannot have looked at
        // the old PATH.
        environment.set("PATH", bin.path().toLocal8Bit());

        ShareButton button(link, images.get());
        button.showSharePicker();
        ASSERT_EQ(button.shareMenu()->actions().size(), 1);
        button.shareMenu()->actions().first()->trigger();
        button.shareMenu()->hide();
        // The stub has run once it wrote its arguments; its end is reported a little later.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(bin.filePath(QStringLiteral("xdg-email.args"))); }, 5000));
        // With exit code 0 this waits out the full two seconds to see that no notice comes; for 3
        // and 4 it ends as soon as the notice is there.
        EXPECT_EQ(QTest::qWaitFor([&] { return !button.notice().isEmpty(); }, 2000),
                  !c.notice.isEmpty())
            << c.exitCode;
        EXPECT_EQ(button.notice(), c.notice) << c.exitCode;
        EXPECT_EQ(button.accessibleDescription(), c.notice) << c.exitCode;
    }
}

TEST_F(PreviewViewTest, ArrowStaysSixteenPointsInsideTheCard)
{
    auto view = makeView(textItem(QStringLiteral("t")), 0);
    view->show();
    // Lets the pending layout run, so that the strip has its final width before the arrow's place
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->arrowStrip()->arrowRect().center().x(), 26);
    view->setArrowX(10000);
    // The right limit follows the strip's real width: far too large a value ends 26 from that
    // edge, just as 0 ended 26 from the left one.
    EXPECT_EQ(view->arrowStrip()->arrowRect().center().x(), view->arrowStrip()->width() - 26);
}

TEST_F(PreviewViewTest, PanelRebuildsItsViewForEachItemAndKeepsItsFirstItem)
{
    const ClipboardItem first = textItem(QStringLiteral("first"));
    const ClipboardItem second = textItem(QStringLiteral("second"));
    // The last argument is the arrow's x on the screen. With the panel at x = 150 the view gets
    // 400 - 150 = 250, as checked below.
    PreviewPanel panel(first, services(), 400);
    panel.setGeometry(150, 100, 500, 412);
    panel.setContent(first);
    // A guarded pointer, which turns null when the view is destroyed, so the last line can tell
    // that it really went.
    QPointer<PreviewView> firstView = panel.view();
    EXPECT_EQ(firstView->arrowStrip()->arrowRect().center().x(), 250);

    panel.retarget(second, QRect(350, 100, 500, 412), 700);
    // The move is driven by the scheduler's clock, so it stays unfinished until the test advances
    // the time.
    EXPECT_TRUE(panel.isMoving());
    EXPECT_EQ(panel.view()->item().id, second.id);
    // The panel keeps naming the item it was opened for, while its view already shows the new one.
    EXPECT_EQ(panel.item().id, first.id);
    // Measured from where the panel is going, not from where it is: 700 - 350 = 350, although the
    // move has not run yet.
    EXPECT_EQ(panel.view()->arrowStrip()->arrowRect().center().x(), 350);
    scheduler.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(panel.isMoving());
    EXPECT_EQ(panel.geometry(), QRect(350, 100, 500, 412));
    // The old view is only marked for deletion, and this delivers that event at once; an ordinary
    // processEvents() in a test body can leave it waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstView.isNull());
}

// Every control of the preview takes the keyboard and is named by what it does; no symbol's
// name reaches a screen reader, and the window is one.
TEST_F(PreviewViewTest, EveryControlTakesTheKeyboardAndIsNamedByWhatItDoes)
{
    for (const ClipboardItem &item :
         {textItem(QStringLiteral("some words")), textItem(QStringLiteral("Image"), Type::Image)}) {
        PreviewPanel panel(item, services(), 400);
        panel.setGeometry(150, 100, 500, 412);
        panel.setContent(item);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->role(), QAccessible::Window);
        QStringList names;
        for (QAbstractButton *button : panel.findChildren<QAbstractButton *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            const QString name = face->text(QAccessible::Name);
            // Checked before the skip below, so pictures are held to it as well.
            EXPECT_FALSE(name.contains(u'.')) << name.toStdString();
            // A control that presents itself as a picture is left out of the rules on names and
            // focus, which are for those one can press.
            if (face->role() == QAccessible::Graphic)
                continue;
            EXPECT_FALSE(name.isEmpty()) << button->metaObject()->className();
            EXPECT_NE(button->focusPolicy(), Qt::NoFocus) << name.toStdString();
            names.append(name);
        }
        // Looked for on both items, so the text and the image preview must each offer all four.
        for (const char *name : {"Close preview", "Pinboards", "Share", "Edit"})
            EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
}

// Given the keyboard, the preview starts on the item's text (or its Close button when the
// body cannot be read by keys), keeps it on each new item, and Return presses the focused
// button.
TEST_F(PreviewViewTest, ThePanelGivenTheKeyboardKeepsItAcrossItemsAndReturnPresses)
{
    const ClipboardItem first = textItem(QStringLiteral("first"));
    PreviewPanel panel(first, services(), 400);
    panel.setGeometry(150, 100, 500, 412);
    panel.setContent(first);
    int dismissed = 0;
    PreviewCallbacks callbacks;
    callbacks.onDismiss = [&dismissed] { ++dismissed; };
    // Set after setContent(), so the callbacks must reach the view that is already there.
    panel.setCallbacks(callbacks);
    panel.show();
    panel.takeKeyboard();
    // A window that is not active has no focus widget, so the focus can only be checked after
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(QApplication::focusWidget(), panel.view()->body());

    // An image's preview starts on the picture, which says what it shows.
    panel.retarget(textItem(QStringLiteral("Image"), Type::Image), QRect(350, 100, 600, 500), 700);
    // Read straight after retarget(), with no wait: the new view must have the focus before the
    // call returns, as the view that held it is on its way out.
    EXPECT_EQ(QApplication::focusWidget(), panel.view()->body());
    panel.view()->closeButton()->setFocus(Qt::TabFocusReason);
    // Sent to the button itself, not the panel, and it must count as one press: a second call of
    // onDismiss would fail the check.
    QTest::keyClick(panel.view()->closeButton(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace sw
