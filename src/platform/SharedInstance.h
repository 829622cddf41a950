#pragma once

#include <atomic>
#include <memory>
#include <type_traits>

// The process-wide instance of a service that tests replace: the running
// application uses a default made on first need, a test installs its own and
// puts the previous one back. One holder lives in the .cpp of each service, so
// that the pointer exists once however the libraries are linked, and is
// constant-initialised, so that a static initialiser of another file may
// already ask for the service.
//
// A default that the holder `installs` becomes the installed instance when it
// is first asked for: from then on `replace` hands it back as the previous
// one. A `standIn` default only answers while nothing is installed and is
// never handed back, so "nothing installed" stays visible to callers.
template <class T> class SharedInstance final
{
public:
    enum class Default
    {
        installs,
        standIn
    };
    // Gives the default instance. It is asked again whenever no instance is
    // installed, so a maker that keeps one static object makes it once.
    using Maker = T &(*)();

    constexpr explicit SharedInstance(Maker makeDefault, Default use = Default::installs) noexcept
        : m_makeDefault(makeDefault), m_use(use)
    {}
    SharedInstance(const SharedInstance &) = delete;
    SharedInstance &operator=(const SharedInstance &) = delete;

    // The installed instance, or the default when none is.
    T &get()
    {
        if (T *current = m_current.load(std::memory_order_acquire))
            return *current;
        T &made = m_makeDefault();
        if (m_use == Default::standIn)
            return made;
        // Two threads may ask at once; the first to install wins, and both
        // answer with whatever is installed then.
        T *expected = nullptr;
        if (m_current.compare_exchange_strong(expected, &made, std::memory_order_acq_rel))
            return made;
        return *expected;
    }

    // Installs `next` (the caller keeps ownership; null goes back to the
    // default) and returns the instance installed before, null when none was.
    T *replace(T *next) noexcept { return m_current.exchange(next, std::memory_order_acq_rel); }

    // The installed instance without making a default; null when none is.
    T *installed() const noexcept { return m_current.load(std::memory_order_acquire); }

    // Uninstalls `instance` if it is the installed one: for an instance that
    // is going away while it may still be installed.
    void forget(const T *instance) noexcept
    {
        T *expected = const_cast<T *>(instance);
        m_current.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

private:
    std::atomic<T *> m_current{nullptr};
    Maker m_makeDefault;
    Default m_use;
};

// Makes a new, empty T the installed instance of a holder for as long as it
// lives, and puts back the one before when it ends: what runs in the scope
// starts from nothing and leaves the process's instance as it was. T may be a
// type a header only declares, where the scope's owner makes and ends it in
// the file that defines T. Make and end it while no other thread uses the
// service.
template <class T> class FreshInstance final
{
public:
    explicit FreshInstance(SharedInstance<T> &holder)
        : m_holder(holder), m_instance(std::make_unique<T>()), m_previous(holder.replace(m_instance.get()))
    {}
    ~FreshInstance() { m_holder.replace(m_previous); }
    FreshInstance(const FreshInstance &) = delete;
    FreshInstance &operator=(const FreshInstance &) = delete;

private:
    SharedInstance<T> &m_holder;
    std::unique_ptr<T> m_instance;
    T *m_previous;
};
