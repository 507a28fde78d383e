#pragma once

#include "platform/HotKeyService.h"
#include "platform/KeyCodes.h"
#include "platform/memory/TestingOnly.h"

#include <QHash>
#include <QSet>

#include <map>
#include <utility>
#include <vector>

namespace sw {

// Hot keys for tests: press() stands for the user pressing a combination anywhere.
class MemoryHotKeyService : public HotKeyService
{
public:
    using Combination = std::pair<quint32, quint32>; // Carbon key code, Carbon modifier mask

    // Another program holds the combination: registering it is refused.
    void takeByOtherProgram(quint32 keyCode, quint32 modifiers)
    {
        m_taken.insert({keyCode, modifiers & CarbonModifier::All});
    }

    // Runs the handlers of every registration in effect for the combination; returns how many ran.
    int press(quint32 keyCode, quint32 modifiers)
    {
        const Combination pressed{keyCode, modifiers & CarbonModifier::All};
        std::vector<Handler> handlers;
        for (const auto &[id, registration] : m_registrations) {
            if (registration.active && registration.combination == pressed && registration.handler)
                handlers.push_back(registration.handler);
        }
        for (const Handler &handler : handlers)
            handler();
        return int(handlers.size());
    }

    // Whether pressing the combination would reach this program.
    bool isHeld(quint32 keyCode, quint32 modifiers) const
    {
        const Combination wanted{keyCode, modifiers & CarbonModifier::All};
        for (const auto &[id, registration] : m_registrations) {
            if (registration.active && registration.combination == wanted)
                return true;
        }
        return false;
    }
    int registrationCount() const { return int(m_registrations.size()); }
    // How often the combination stopped reaching this program (its last registration released).
    int timesLetGo(quint32 keyCode, quint32 modifiers) const
    {
        return m_letGo.value({keyCode, modifiers & CarbonModifier::All});
    }

protected:
    quint64 add(quint32 keyCode, quint32 modifiers, Handler onKeyDown) override
    {
        const Combination combination{keyCode, modifiers & CarbonModifier::All};
        const quint64 id = ++m_nextId;
        m_registrations[id] = {combination, std::move(onKeyDown), !m_taken.contains(combination)};
        return id;
    }
    void remove(quint64 id) override
    {
        const auto it = m_registrations.find(id);
        if (it == m_registrations.end())
            return;
        const Registration registration = it->second;
        m_registrations.erase(it);
        const auto &[keyCode, modifiers] = registration.combination;
        if (registration.active && !isHeld(keyCode, modifiers))
            ++m_letGo[registration.combination];
    }
    bool isActive(quint64 id) const override
    {
        const auto it = m_registrations.find(id);
        return it != m_registrations.end() && it->second.active;
    }

private:
    struct Registration
    {
        Combination combination;
        Handler handler;
        bool active = false;
    };

    std::map<quint64, Registration> m_registrations;
    QSet<Combination> m_taken;
    QHash<Combination, int> m_letGo;
    quint64 m_nextId = 0;
};

} // namespace sw
