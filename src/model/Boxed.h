#pragma once

#include <memory>
#include <optional>

// An optional value kept on the heap: a rarely present large member costs a
// pointer in its record instead of its whole size. Copies are deep, so the
// record stays a plain value; it reads like std::optional.
template <class T>
class Boxed
{
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    Boxed(T value) : m_value(std::make_unique<T>(std::move(value))) {}
    Boxed(const std::optional<T> &value)
    {
        if (value)
            m_value = std::make_unique<T>(*value);
    }
    Boxed(std::optional<T> &&value)
    {
        if (value)
            m_value = std::make_unique<T>(std::move(*value));
    }
    Boxed(const Boxed &other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    Boxed(Boxed &&) noexcept = default;
    Boxed &operator=(const Boxed &other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Boxed &operator=(Boxed &&) noexcept = default;

    bool has_value() const noexcept { return bool(m_value); }
    explicit operator bool() const noexcept { return bool(m_value); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    T &emplace()
    {
        m_value = std::make_unique<T>();
        return *m_value;
    }
    void reset() noexcept { m_value.reset(); }

    friend bool operator==(const Boxed &a, const Boxed &b)
    {
        if (!a.m_value || !b.m_value)
            return !a.m_value && !b.m_value;
        return *a.m_value == *b.m_value;
    }

private:
    std::unique_ptr<T> m_value;
};
