#include "platform/Clock.h"
#include "platform/SharedInstance.h"
#include "platform/UserPresence.h"

#include <QTest>
#include <atomic>
#include <latch>
#include <thread>
#include <type_traits>
#include <vector>

namespace testsharedinstance {

namespace {
struct Service
{
    // Tells instances apart: 100 for onceDefault's, 1000 and up for freshDefault's, small numbers
    // for a test's own.
    int id = 0;
};

// A holder must outlive every static destructor that may still reach it.
static_assert(std::is_trivially_destructible_v<SharedInstance<Service>>);

// How often a maker was asked; threads ask at once in one test.
std::atomic<int> g_asked = 0;

// Like the application's services: one static default, made on first need.
Service &onceDefault()
{
    // Counted before the static below, so every call counts, even once the object exists.
    ++g_asked;
    // The same object every time, so a second ask shows only in g_asked.
    static Service made{100};
    return made;
}

// A fresh default each time it is asked, so a test sees how often it was.
Service &freshDefault()
{
    // Distinct objects for up to 64 asks in a row; the 65th reuses the first slot, e.g. number 64
    // writes pool[0] with id 1064.
    static Service pool[64];
    // Atomic increment: callers racing in the concurrent test each get their own number and slot.
    const int number = g_asked++;
    Service &made = pool[number % 64];
    made.id = 1000 + number;
    return made;
}

// Reports itself available and confirms anything, to tell an installed presence from the default,
// which the test expects to be unavailable.
class Present final : public UserPresence
{
public:
    bool available() const override { return true; }
    QCoro::Task<bool> confirm(QString) override { co_return true; }
};
} // namespace

class TestSharedInstance : public QObject
{
    Q_OBJECT
private slots:
    // g_asked is global, so each test starts counting from zero.
    void init() { g_asked = 0; }

    void theDefaultIsMadeOnceAndInstalled()
    {
        SharedInstance<Service> holder(&freshDefault);
        QVERIFY(!holder.installed());
        Service &first = holder.get();
        QCOMPARE(&holder.get(), &first);
        QCOMPARE(&holder.get(), &first);
        // Three gets and one ask: the made default is kept.
        QCOMPARE(g_asked, 1);
        QCOMPARE(holder.installed(), &first);
    }

    void aReplacementIsAnsweredAndTheDefaultHandedBack()
    {
        SharedInstance<Service> holder(&onceDefault);
        Service &standard = holder.get();
        QCOMPARE(standard.id, 100);

        Service mine{1};
        QCOMPARE(holder.replace(&mine), &standard);
        QCOMPARE(&holder.get(), &mine);
        Service theirs{2};
        QCOMPARE(holder.replace(&theirs), &mine);
        QCOMPARE(&holder.get(), &theirs);

        // Restoring in turn ends with the default, which is not made again.
        QCOMPARE(holder.replace(&mine), &theirs);
        // Handing back the default itself needs no new ask, as the count of one confirms.
        QCOMPARE(holder.replace(&standard), &mine);
        QCOMPARE(&holder.get(), &standard);
        QCOMPARE(g_asked, 1);
    }

    void aReplacementBeforeFirstUseHandsBackNothing()
    {
        SharedInstance<Service> holder(&freshDefault);
        Service mine{1};
        // Nothing was displaced, since no default had been made yet.
        QCOMPARE(holder.replace(&mine), nullptr);
        QCOMPARE(&holder.get(), &mine);
        QCOMPARE(g_asked, 0); // never needed
        QCOMPARE(holder.replace(nullptr), &mine);
        // The first ask takes number 0, so the default's id is 1000.
        QCOMPARE(holder.get().id, 1000); // only now
        QCOMPARE(g_asked, 1);
    }

    void uninstallingAsksForTheDefaultAgain()
    {
        SharedInstance<Service> holder(&freshDefault);
        Service &first = holder.get();
        QCOMPARE(holder.replace(nullptr), &first);
        QVERIFY(!holder.installed());
        Service &second = holder.get();
        QCOMPARE(g_asked, 2);
        // The second ask fills the next pool slot, so the new default is another object.
        QVERIFY(&second != &first);
        QCOMPARE(holder.installed(), &second);
    }

    void aStandInAnswersButIsNeverInstalled()
    {
        // In standIn mode the default answers get each time but is not stored.
        SharedInstance<Service> holder(&onceDefault, SharedInstance<Service>::Default::standIn);
        QCOMPARE(holder.get().id, 100);
        QCOMPARE(holder.get().id, 100);
        QVERIFY(!holder.installed());
        Service mine{1};
        QCOMPARE(holder.replace(&mine), nullptr);
        QCOMPARE(&holder.get(), &mine);
        QCOMPARE(holder.replace(nullptr), &mine);
        QCOMPARE(holder.get().id, 100);
        QVERIFY(!holder.installed());
    }

    void forgetUninstallsOnlyTheInstalledInstance()
    {
        SharedInstance<Service> holder(&onceDefault);
        Service mine{1};
        Service other{2};
        holder.replace(&mine);
        // Naming an instance that is not installed leaves the holder as it was.
        holder.forget(&other);
        QCOMPARE(holder.installed(), &mine);
        holder.forget(&mine);
        QVERIFY(!holder.installed());
        QCOMPARE(holder.get().id, 100);
    }

    // Threads that ask at once before anything is installed all get the
    // same instance, even from a maker that gives a new one each time.
    void concurrentFirstUseInstallsOneInstance()
    {
        // Repeated rounds give the threads more chances to race on first use.
        for (int round = 0; round < 20; ++round) {
            SharedInstance<Service> holder(&freshDefault);
            constexpr int threads = 8;
            std::vector<Service *> seen(threads, nullptr);
            // All eight threads wait here and then call get together.
            std::latch start(threads);
            std::vector<std::thread> workers;
            for (int i = 0; i < threads; ++i)
                workers.emplace_back([&, i] {
                    start.arrive_and_wait();
                    seen[i] = &holder.get();
                });
            for (std::thread &worker : workers)
                worker.join();
            // Every thread saw the instance left installed; how often the maker ran is not
            // checked.
            for (Service *one : seen)
                QCOMPARE(one, holder.installed());
            // Reset each round so freshDefault's slots stay within the pool.
            g_asked = 0;
        }
    }

    // The services keep their own rules on top of the holder.
    void clockHandsBackTheSystemClockOnceUsed()
    {
        Clock &system = Clock::shared();
        // First use gives a SystemClock as the default.
        QVERIFY(dynamic_cast<SystemClock *>(&system));
        ManualClock manual;
        QCOMPARE(Clock::setShared(&manual), &system);
        QCOMPARE(&Clock::shared(), static_cast<Clock *>(&manual));
        QCOMPARE(Clock::setShared(&system), static_cast<Clock *>(&manual));
        QCOMPARE(&Clock::shared(), &system);
    }

    void presenceHasNothingInstalledUntilSomethingIs()
    {
        // Asking for shared leaves nothing installed, and the default it answers with reports the
        // user unavailable.
        QVERIFY(!UserPresence::installed());
        QVERIFY(!UserPresence::shared().available());
        QVERIFY(!UserPresence::installed());
        Present present;
        QCOMPARE(UserPresence::setShared(&present), nullptr);
        QVERIFY(UserPresence::installed());
        QVERIFY(UserPresence::shared().available());
        QCOMPARE(UserPresence::setShared(nullptr), static_cast<UserPresence *>(&present));
        QVERIFY(!UserPresence::installed());
        QVERIFY(!UserPresence::shared().available());
    }
};

} // namespace testsharedinstance

// A core application without widgets is enough here.
QTEST_GUILESS_MAIN(testsharedinstance::TestSharedInstance)
#include "TestSharedInstance.moc"
