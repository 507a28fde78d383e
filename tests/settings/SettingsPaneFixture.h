#pragma once

#include "core/PinboardManager.h"
#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsPaneServices.h"
#include "settings/panes/SettingsToggleRow.h"
#include "support/CoreFixture.h"

#include <QAccessible>
#include <QWidget>

#include <memory>

namespace sw::test {

// Settings, history and pinboards in a throw-away folder on virtual time, and the services the
// settings panes are built with.
class SettingsPaneFixture : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        pinboards = std::make_unique<PinboardManager>(*defaults);
    }

    void TearDown() override
    {
        CoreFixture::TearDown();
        pinboards.reset();
    }

    SettingsPaneServices services()
    {
        SettingsPaneServices s{*settings, scheduler, scheduler};
        s.clipboardManager = manager.get();
        s.pinboardManager = pinboards.get();
        s.workspace = &workspace;
        return s;
    }

    // The toggle row whose title reads so, or null.
    static SettingsToggleRow *toggleRow(const QWidget &pane, const QString &title)
    {
        for (SettingsToggleRow *row : pane.findChildren<SettingsToggleRow *>()) {
            if (row->titleLabel()->text() == title)
                return row;
        }
        return nullptr;
    }

    // What a screen reader reads for the widget.
    static QString spokenName(QWidget *widget)
    {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }

    std::unique_ptr<PinboardManager> pinboards;
};

} // namespace sw::test
