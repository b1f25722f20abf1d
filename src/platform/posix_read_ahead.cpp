/*
 * Runs file reads on a second thread, one request at a time. RequestRead fills the single request
 * slot in ReadAhead, ReadRequests takes it and reads through ReadExactly, and AwaitRead picks up
 * the result. One condition variable signals both new requests and finished reads, so each waiter
 * rechecks its own flag in a loop.
 */
#include "platform/posix_read_ahead.h"

#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/platform.h"

int ReadExactly(int fd, uint64_t offset, uint8_t* out, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked: for a length of 10, a first read of 6 leaves 4
        // to read at offset + 6.
        ssize_t got = pread(fd, out + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the file came before length bytes.
        if (got <= 0) return 0;
        done += uint64_t(got);
    }
    return 1;
}

// The request and its answer pass under the lock; the read itself runs
// outside it.
struct ReadAhead {
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    // Set before the thread starts and not changed afterwards, so the thread reads it without the
    // lock.
    int fd;
    int requested;  // a request waits for the thread
    int finished;   // the last request was read, with result `read`
    int read;
    int stopping;
    uint8_t* buffer;
    uint64_t offset;
    uint32_t length;
};

static void* ReadRequests(void* argument) {
    ReadAhead* reader = static_cast<ReadAhead*>(argument);
    pthread_mutex_lock(&reader->lock);
    for (;;) {
        while (!reader->requested && !reader->stopping) pthread_cond_wait(&reader->changed, &reader->lock);
        // Tests requested, not stopping, so a request made before the stop is still read before
        // the thread ends.
        if (!reader->requested) break;
        reader->requested = 0;
        uint8_t* buffer = reader->buffer;
        uint64_t offset = reader->offset;
        uint32_t length = reader->length;
        pthread_mutex_unlock(&reader->lock);
        int read = ReadExactly(reader->fd, offset, buffer, length);
        pthread_mutex_lock(&reader->lock);
        reader->read = read;
        reader->finished = 1;
        pthread_cond_broadcast(&reader->changed);
    }
    pthread_mutex_unlock(&reader->lock);
    return nullptr;
}

ReadAhead* StartReadAhead(int fd) {
    ReadAhead* reader = static_cast<ReadAhead*>(AllocatePages(sizeof(ReadAhead)));
    if (reader == nullptr) return nullptr;
    reader->fd = fd;
    pthread_mutex_init(&reader->lock, nullptr);
    pthread_cond_init(&reader->changed, nullptr);
    if (pthread_create(&reader->thread, nullptr, ReadRequests, reader) != 0) {
        pthread_cond_destroy(&reader->changed);
        pthread_mutex_destroy(&reader->lock);
        ReleasePages(reader, sizeof(ReadAhead));
        return nullptr;
    }
    return reader;
}

void RequestRead(ReadAhead* reader, uint8_t* buffer, uint64_t offset, uint32_t length) {
    pthread_mutex_lock(&reader->lock);
    reader->buffer = buffer;
    reader->offset = offset;
    reader->length = length;
    // Cleared with the new request, or AwaitRead would return the previous read's result.
    reader->finished = 0;
    reader->requested = 1;
    pthread_cond_broadcast(&reader->changed);
    pthread_mutex_unlock(&reader->lock);
}

int AwaitRead(ReadAhead* reader) {
    pthread_mutex_lock(&reader->lock);
    while (!reader->finished) pthread_cond_wait(&reader->changed, &reader->lock);
    int read = reader->read;
    pthread_mutex_unlock(&reader->lock);
    return read;
}

void StopReadAhead(ReadAhead* reader) {
    pthread_mutex_lock(&reader->lock);
    reader->stopping = 1;
    pthread_cond_broadcast(&reader->changed);
    pthread_mutex_unlock(&reader->lock);
    // The thread may still be filling the caller's buffer and uses the lock until it ends, so the
    // join comes before anything is destroyed.
    pthread_join(reader->thread, nullptr);
    pthread_cond_destroy(&reader->changed);
    pthread_mutex_destroy(&reader->lock);
    ReleasePages(reader, sizeof(ReadAhead));
}
