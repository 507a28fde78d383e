#pragma once

#include <QObject>

namespace sw {

// Which instance of the program on one display watches the keys typed in other programs
// (snippets, the paste stack): the first to claim the display. Another instance there, whatever
// its runtime folder or user, is refused and told when the holder is gone, so that it can take
// over. Main thread only.
class DisplayInstanceClaim : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DisplayInstanceClaim() override = default;

    // Claims the display unless another instance holds it; true when this one holds it then.
    virtual bool claim() = 0;
    bool holdsDisplay() const { return m_holds; }

Q_SIGNALS:
    // This instance took the display over (the holder quit) or lost it to another instance.
    void holdsDisplayChanged(bool holds);

protected:
    void setHolds(bool holds)
    {
        if (holds == m_holds)
            return;
        m_holds = holds;
        Q_EMIT holdsDisplayChanged(holds);
    }

private:
    bool m_holds = false;
};

} // namespace sw
