#pragma once

#include <QObject>

namespace sw {

class HotkeyRecorder;

// Whether any shortcut recorder of this process is listening. The global hot keys are released
// meanwhile, so that a pressed combination reaches the recorder (and one that is taken shows as
// a conflict) instead of running its shortcut. Main thread only.
class HotkeyRecording : public QObject
{
    Q_OBJECT
public:
    static HotkeyRecording &instance();

    bool isActive() const { return m_listening > 0; }

Q_SIGNALS:
    void activeChanged(bool active);

private:
    friend class HotkeyRecorder;

    HotkeyRecording() = default;
    void begin();
    void end();

    int m_listening = 0;
};

} // namespace sw
