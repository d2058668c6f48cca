#pragma once
// A burn_source that reads its inner source in large chunks and hands libburn
// the single sectors it asks for. libburn reads one sector per call; the image
// source of libisofs takes a lock and wakes its writer thread on every read,
// which on a fast drive (a file) costs more than the copy itself. No thread
// of its own: a cancelled write leaves nothing running.
#include <libburn/libburn.h>

namespace plat::disc {

// Takes over the caller's reference to inner (also when it returns nullptr,
// in which case inner is freed). The result has one reference, freed with
// burn_source_free().
burn::burn_source* NewChunkedSource(burn::burn_source* inner);

} // namespace plat::disc
