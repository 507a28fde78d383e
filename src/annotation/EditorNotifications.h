#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace sw {

// The process-wide channel of the editor panels' key commands ("imageEditorUndo",
// "imageEditorRedo", "imageEditorSave", "imageEditorEscape", "imageEditorDeleteSelected",
// "imageEditorSelectTool" with "toolIndex"). Each carries the panel that posted it, and each
// editor acts only on its own panel's. Main thread only.
class EditorNotifications : public QObject
{
    Q_OBJECT
public:
    static inline const QString undo = QStringLiteral("imageEditorUndo");
    static inline const QString redo = QStringLiteral("imageEditorRedo");
    static inline const QString save = QStringLiteral("imageEditorSave");
    static inline const QString escape = QStringLiteral("imageEditorEscape");
    static inline const QString deleteSelected = QStringLiteral("imageEditorDeleteSelected");
    static inline const QString selectTool = QStringLiteral("imageEditorSelectTool");
    static inline const QString toolIndexKey = QStringLiteral("toolIndex");

    static EditorNotifications &instance();

    void post(const QString &name, const QObject *panel, const QVariantMap &userInfo = {});

Q_SIGNALS:
    void posted(const QString &name, const QObject *panel, const QVariantMap &userInfo);
};

} // namespace sw
