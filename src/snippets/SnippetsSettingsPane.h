#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
#include <QPushButton>
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace sw {

class Announcer;
class SnippetManager;
struct Snippet;

// The "Snippets" section of the settings window: the list of snippets on the left and an editor
// on the right in which a snippet is created or changed, enabled or disabled, with its trigger
// checked against the others. Reads and changes snippets only through the manager and follows
// its changes (sync included) while shown. Main thread only.
class SnippetsSettingsPane : public QWidget
{
    Q_OBJECT
public:
    explicit SnippetsSettingsPane(SnippetManager &manager, QWidget *parent = nullptr);

    // The user's actions, also reachable through the pane's controls.
    void selectSnippet(const QUuid &id);
    void startCreating();
    void deleteSelected();
    void toggleSelected();
    void save();

    std::optional<QUuid> selectedSnippetId() const { return m_selectedId; }
    bool isCreating() const { return m_isCreating; }
    std::optional<QString> editError() const { return m_editError; }
    bool showsEditor() const;
    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *triggerField() const { return m_triggerField; }
    QPlainTextEdit *contentField() const { return m_contentField; }
    QString badgeText() const;
    // The list's rows, in list order.
    QList<QAbstractButton *> rows() const { return m_rows; }
    QAbstractButton *deleteButton() const { return m_deleteButton; }
    QPushButton *toggleButton() const { return m_toggleButton; }
    QPushButton *primaryButton() const { return m_primaryButton; }
    // Tells what Create or Save did (or why it refused): the button keeps the focus.
    Announcer *announcer() const { return m_announcer; }

private:
    QWidget *buildLeftColumn();
    QWidget *buildEditor();
    QWidget *buildEmptyState();
    std::optional<Snippet> selectedSnippet() const;
    void setEditError(std::optional<QString> error);
    void loadFields(const QString &name, const QString &trigger, const QString &content);
    void render();
    void renderRows();

    SnippetManager &m_manager;
    std::optional<QUuid> m_selectedId;
    bool m_isCreating = false;
    std::optional<QString> m_editError;

    QLabel *m_badge = nullptr;
    QScrollArea *m_rowsList = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QAbstractButton *> m_rows;
    QAbstractButton *m_deleteButton = nullptr;
    QStackedWidget *m_right = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_triggerField = nullptr;
    QPlainTextEdit *m_contentField = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_toggleButton = nullptr;
    QPushButton *m_primaryButton = nullptr;
    Announcer *m_announcer = nullptr;
};

} // namespace sw
