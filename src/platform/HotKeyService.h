#pragma once

#include <QtGlobal>

#include <functional>

namespace sw {

class HotKeyService;

// One registration of a global hot key. Releasing it, assigning another handle to it or
// destroying it unregisters the combination. Movable, not copyable; must not outlive its service.
class HotKeyHandle
{
public:
    HotKeyHandle() = default;
    HotKeyHandle(HotKeyService *service, quint64 id)
        : m_service(service)
        , m_id(id)
    {
    }
    HotKeyHandle(HotKeyHandle &&other) noexcept;
    // The new registration is taken over before the old one is released.
    HotKeyHandle &operator=(HotKeyHandle &&other) noexcept;
    HotKeyHandle(const HotKeyHandle &) = delete;
    HotKeyHandle &operator=(const HotKeyHandle &) = delete;
    ~HotKeyHandle() { release(); }

    void release();
    // Whether the combination is in effect: false once released, and for a combination the
    // system refused (another program holds it, or the keyboard has no such key).
    bool isRegistered() const;
    bool isEmpty() const { return m_service == nullptr; }

private:
    HotKeyService *m_service = nullptr;
    quint64 m_id = 0;
};

// System-wide hot keys in Carbon terms: a Carbon virtual key code and a Carbon modifier mask
// (command, shift, option, control; other bits are ignored). Main thread only; handlers run on the
// main thread, once per key-down (not for auto-repeat).
class HotKeyService
{
public:
    using Handler = std::function<void()>;

    virtual ~HotKeyService() = default;

    // Never fails loudly: a combination that cannot be registered gives a handle that is not
    // registered, and the shortcut simply has no effect.
    HotKeyHandle registerHotKey(quint32 carbonKeyCode, quint32 carbonModifiers, Handler onKeyDown)
    {
        return HotKeyHandle(this, add(carbonKeyCode, carbonModifiers, std::move(onKeyDown)));
    }
    void unregisterHotKey(HotKeyHandle &handle) { handle.release(); }

protected:
    friend class HotKeyHandle;
    // Returns a new registration id, never 0.
    virtual quint64 add(quint32 carbonKeyCode, quint32 carbonModifiers, Handler onKeyDown) = 0;
    virtual void remove(quint64 id) = 0;
    virtual bool isActive(quint64 id) const = 0;
};

inline HotKeyHandle::HotKeyHandle(HotKeyHandle &&other) noexcept
    : m_service(other.m_service)
    , m_id(other.m_id)
{
    other.m_service = nullptr;
    other.m_id = 0;
}

inline HotKeyHandle &HotKeyHandle::operator=(HotKeyHandle &&other) noexcept
{
    if (this != &other) {
        HotKeyHandle previous(std::move(*this));
        m_service = other.m_service;
        m_id = other.m_id;
        other.m_service = nullptr;
        other.m_id = 0;
        previous.release();
    }
    return *this;
}

inline void HotKeyHandle::release()
{
    if (m_service)
        m_service->remove(m_id);
    m_service = nullptr;
    m_id = 0;
}

inline bool HotKeyHandle::isRegistered() const
{
    return m_service && m_service->isActive(m_id);
}

} // namespace sw
