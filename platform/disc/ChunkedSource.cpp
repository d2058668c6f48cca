#include "platform/disc/ChunkedSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace plat::disc {

namespace {

// A small part of the libisofs ring (2 MiB by default), so its writer keeps
// going while a chunk is taken out. A sector that spans two chunks is joined.
constexpr int kChunkBytes = 256 * 1024;

struct Chunked {
    burn::burn_source* inner = nullptr;
    std::vector<unsigned char> buffer;
    int begin = 0;
    int end = 0;
    off_t pulled = 0; // bytes taken from inner so far
    bool ended = false;
};

int ReadInner(burn::burn_source* inner, unsigned char* to, int size)
{
    if (inner->read)
        return inner->read(inner, to, size);
    return inner->version >= 1 && inner->read_xt ? inner->read_xt(inner, to, size) : -1;
}

// Refills the chunk; false at the end of the data or on failure (failed set).
bool Refill(Chunked& c, bool& failed)
{
    c.begin = c.end = 0;
    if (c.ended)
        return false;
    int want = kChunkBytes;
    // The inner source delivers a full buffer or nothing: never ask it for
    // more than it has left, or the image's last sectors would be lost.
    const off_t size = c.inner->get_size(c.inner);
    if (size > 0)
        want = static_cast<int>(std::min<off_t>(want, std::max<off_t>(size - c.pulled, 0)));
    if (want == 0) {
        c.ended = true;
        return false;
    }
    const int got = ReadInner(c.inner, c.buffer.data(), want);
    if (got <= 0) {
        c.ended = true;
        failed = got < 0;
        return false;
    }
    c.end = got;
    c.pulled += got;
    return true;
}

int ReadChunked(burn::burn_source* source, unsigned char* to, int size)
{
    auto& c = *static_cast<Chunked*>(source->data);
    int done = 0;
    while (done < size) {
        if (c.begin == c.end) {
            bool failed = false;
            if (!Refill(c, failed)) {
                if (failed && done == 0)
                    return -1;
                break;
            }
        }
        const int n = std::min(size - done, c.end - c.begin);
        std::memcpy(to + done, c.buffer.data() + c.begin, static_cast<size_t>(n));
        c.begin += n;
        done += n;
    }
    return done;
}

off_t SizeOf(burn::burn_source* source)
{
    auto& c = *static_cast<Chunked*>(source->data);
    return c.inner->get_size(c.inner);
}

int SetSize(burn::burn_source* source, off_t size)
{
    auto& c = *static_cast<Chunked*>(source->data);
    return c.inner->set_size ? c.inner->set_size(c.inner, size) : 0;
}

int Cancel(burn::burn_source* source)
{
    auto& c = *static_cast<Chunked*>(source->data);
    c.ended = true;
    if (c.inner->read == nullptr && c.inner->version >= 1 && c.inner->cancel)
        return c.inner->cancel(c.inner);
    return 1;
}

void FreeData(burn::burn_source* source)
{
    auto* c = static_cast<Chunked*>(source->data);
    burn::burn_source_free(c->inner);
    delete c;
    source->data = nullptr;
}

} // namespace

burn::burn_source* NewChunkedSource(burn::burn_source* inner)
{
    if (!inner)
        return nullptr;
    auto* chunked = new (std::nothrow) Chunked;
    // burn_source_free() releases the struct itself with free().
    auto* source = static_cast<burn::burn_source*>(std::calloc(1, sizeof(burn::burn_source)));
    if (chunked) {
        try {
            chunked->buffer.resize(kChunkBytes);
        } catch (const std::bad_alloc&) {
            delete chunked;
            chunked = nullptr;
        }
    }
    if (!chunked || !source) {
        delete chunked;
        std::free(source);
        burn::burn_source_free(inner);
        return nullptr;
    }
    chunked->inner = inner;
    source->refcount = 1;
    source->read = nullptr; // the version 1 interface: read_xt and cancel
    source->read_sub = nullptr;
    source->get_size = SizeOf;
    source->set_size = SetSize;
    source->free_data = FreeData;
    source->next = nullptr;
    source->data = chunked;
    source->version = 1;
    source->read_xt = ReadChunked;
    source->cancel = Cancel;
    return source;
}

} // namespace plat::disc
