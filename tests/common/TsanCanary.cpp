// A data race in code built here, run on a Qt thread under the suites'
// ThreadSanitizer suppressions: the tsan preset's tsan_canary passes only
// when ThreadSanitizer reports it, so tsan.supp can never grow to hide a
// race of the project's own code behind Qt's libraries.
#include <QThread>

namespace {
int shared = 0;   // written by both threads with nothing ordering them

void countUp()
{
    for (int i = 0; i < 1000; ++i)
        shared = shared + 1;
}
} // namespace

int main()
{
    QThread *other = QThread::create(countUp);
    other->start();
    countUp();
    other->wait();
    delete other;
    return shared > 0 ? 0 : 1;
}
