#pragma once

#include "core/errors/app_exception.h"

#include <signal/signal_protocol.h>

#include <QByteArray>

#include <memory>
#include <mutex>

namespace zelmo {

// A failure reported by the Signal library (or by one of our store callbacks on its behalf).
// code() is the library's SG_ERR_* value.
class SignalProtocolException : public AppException {
public:
    SignalProtocolException(int code, QString message);
    explicit SignalProtocolException(int code);  // the library's meaning of the code as text
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// Throws SignalProtocolException when result is negative; returns it otherwise.
int checkSignal(int result);

// Owning handle of one reference to a library object (SIGNAL_UNREF on destruction).
template <typename T>
class SignalRef {
public:
    SignalRef() = default;
    explicit SignalRef(T* p) : m_p(p) {}
    SignalRef(const SignalRef&) = delete;
    SignalRef& operator=(const SignalRef&) = delete;
    SignalRef(SignalRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    SignalRef& operator=(SignalRef&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    ~SignalRef() { reset(); }

    T* get() const { return m_p; }
    T** out()
    {
        reset();
        return &m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }
    void reset()
    {
        if (m_p)
            SIGNAL_UNREF(m_p);
    }

private:
    T* m_p = nullptr;
};

// Owning handle of a signal_buffer; key material is zeroed when it goes.
class SignalBuffer {
public:
    SignalBuffer() = default;
    explicit SignalBuffer(signal_buffer* b) : m_b(b) {}
    SignalBuffer(const SignalBuffer&) = delete;
    SignalBuffer& operator=(const SignalBuffer&) = delete;
    SignalBuffer(SignalBuffer&& o) noexcept : m_b(o.m_b) { o.m_b = nullptr; }
    ~SignalBuffer() { reset(); }

    signal_buffer* get() const { return m_b; }
    signal_buffer** out()
    {
        reset();
        return &m_b;
    }
    signal_buffer* release()
    {
        signal_buffer* b = m_b;
        m_b = nullptr;
        return b;
    }
    void reset()
    {
        if (m_b)
            signal_buffer_bzero_free(m_b);
        m_b = nullptr;
    }
    QByteArray toByteArray() const;

private:
    signal_buffer* m_b = nullptr;
};

// The library's global context with the OpenSSL provider and recursive locking installed.
// Logging is left off so nothing the library prints can carry key material.
class SignalContext {
public:
    SignalContext();
    ~SignalContext();
    SignalContext(const SignalContext&) = delete;
    SignalContext& operator=(const SignalContext&) = delete;

    signal_context* get() const { return m_ctx; }

private:
    static void lock(void* self);
    static void unlock(void* self);

    std::recursive_mutex m_mutex;
    signal_context* m_ctx = nullptr;
};

}  // namespace zelmo
