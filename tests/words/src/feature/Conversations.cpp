/*
 * Joins an empty worker thread, moves an object to another thread, queues an empty pool task, then
 * compares the current thread.
 */
#include <QThreadPool>
#include <thread>

// The thread's title, in a comment.
struct Page
{
    QString threadTitle;
    QString title = L("thread");
};

thread_local int counted = 0;

void work(QObject *object, QThread *thread)
{
    std::thread worker([] {});
    worker.join();
    object->moveToThread(thread);
    QThreadPool::globalInstance()->start([] {});
    if (QThread::currentThread() == object->thread())
        return;
}
