#pragma once

#include "core/ClipboardItem.h"
#include "preview/PreviewServices.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace sw {

class Announcer;
class ArrowStrip;
class PinboardMenuButton;
class PreviewEditingState;
class PreviewInfoRow;
class QuickActionsBar;
class ShareButton;

// One history item shown in full on the preview card: a header (close, type, pinboard menu,
// share, Edit), a body by type (text, highlighted code or rich text; a link's page; an image on a
// checkerboard; file rows with players), the quick-actions bar, the information row, and the
// arrow under the card pointing at the item's card. Built anew for each item. Main thread only.
class PreviewView : public QWidget
{
    Q_OBJECT
public:
    // The body's kind, for tests and accessibility.
    enum class BodyKind { PlainText, HighlightedCode, RichText, LinkPage, Image, Files };

    PreviewView(const ClipboardItem &item, const PreviewServices &services,
                PreviewEditingState &editingState, double arrowX, PreviewCallbacks callbacks,
                QWidget *parent = nullptr);
    ~PreviewView() override;

    const ClipboardItem &item() const { return m_item; }
    BodyKind bodyKind() const { return m_bodyKind; }
    QWidget *body() const { return m_body; }
    // Null when the item's type has no Edit button (files).
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *closeButton() const { return m_close; }
    PinboardMenuButton *pinboardMenu() const { return m_pinboards; }
    // Tells a screen reader what a choice in the Pinboards menu did (the focus goes back to the
    // button, which says nothing of it).
    Announcer *announcer() const { return m_announcer; }
    ShareButton *shareButton() const { return m_share; }
    // The quick-actions bar, or null without quick actions.
    QuickActionsBar *quickActionsBar() const { return m_quickActions; }
    PreviewInfoRow *infoRow() const { return m_info; }
    ArrowStrip *arrowStrip() const { return m_arrow; }
    // The card above the arrow strip.
    QWidget *card() const { return m_card; }

    // Where the keyboard starts when the preview takes it: the body, or the Close button.
    QWidget *firstFocus() const;

    void setArrowX(double x);
    // The Edit button's action.
    void edit();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeBody();
    QWidget *makeTextBody();

    ClipboardItem m_item;
    PreviewServices m_services;
    PreviewCallbacks m_callbacks;
    // The item's text as read when the preview opened: when it could not be read whole, its
    // start is shown (m_editableContent) and Edit is off.
    WholeText m_wholeText;
    QString m_editableContent;
    BodyKind m_bodyKind = BodyKind::PlainText;
    QWidget *m_card = nullptr;
    QWidget *m_body = nullptr;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_edit = nullptr;
    PinboardMenuButton *m_pinboards = nullptr;
    Announcer *m_announcer = nullptr;
    ShareButton *m_share = nullptr;
    QuickActionsBar *m_quickActions = nullptr;
    PreviewInfoRow *m_info = nullptr;
    ArrowStrip *m_arrow = nullptr;
};

} // namespace sw
