/* Built into the ThreadSanitizer configuration only.
 *
 * The standard library's timed mutexes wait through pthread_mutex_clocklock,
 * which the thread checker of this tool chain does not intercept: it never
 * sees those locks taken, reports each release as "unlock of an unlocked
 * mutex", and loses the ordering the lock gives, so that data the lock guards
 * shows up as racing. Here the call becomes pthread_mutex_timedlock (which it
 * does intercept) with the same deadline moved to the real-time clock. */

#include <errno.h>
#include <pthread.h>
#include <time.h>

int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline) {
    if (clock == CLOCK_REALTIME) {
        return pthread_mutex_timedlock(mutex, deadline);
    }
    if (clock != CLOCK_MONOTONIC) {
        return EINVAL;
    }
    struct timespec now;
    struct timespec real;
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    long long left = (long long)(deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
    if (left < 0) {
        left = 0;
    }
    left += real.tv_nsec;
    real.tv_sec += (time_t)(left / 1000000000LL);
    real.tv_nsec = (long)(left % 1000000000LL);
    return pthread_mutex_timedlock(mutex, &real);
}
