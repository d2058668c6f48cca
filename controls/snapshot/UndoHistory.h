#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace kxsnap {

// The editor's history of pictures: at most kMaxEntries in all, the earlier
// ones, the current one and those that can be redone. Position 0 is the
// oldest kept picture.
template <class Picture> class UndoHistory {
public:
    static constexpr int kMaxEntries = 10;

    // Starts over with the loaded picture at position 0.
    void Reset(Picture loaded) {
        entries_.clear();
        entries_.push_back(std::move(loaded));
        position_ = 0;
    }

    // A change was made: at the last place the oldest picture goes and the
    // position stays; otherwise the pictures that could be redone go and the
    // position moves on. The new picture becomes the newest.
    void Commit(Picture changed) {
        if (position_ == kMaxEntries - 1) {
            entries_.pop_front();
        } else {
            entries_.erase(entries_.begin() + position_ + 1, entries_.end());
            ++position_;
        }
        entries_.push_back(std::move(changed));
    }

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ + 1 < static_cast<int>(entries_.size()); }

    // The picture one step back (forward), or null when there is none.
    const Picture* Undo() {
        if (!CanUndo()) {
            return nullptr;
        }
        --position_;
        return &entries_[static_cast<size_t>(position_)];
    }
    const Picture* Redo() {
        if (!CanRedo()) {
            return nullptr;
        }
        ++position_;
        return &entries_[static_cast<size_t>(position_)];
    }

    const Picture* Current() const {
        return entries_.empty() ? nullptr : &entries_[static_cast<size_t>(position_)];
    }
    int Position() const { return position_; }
    int Size() const { return static_cast<int>(entries_.size()); }
    const Picture& At(int index) const { return entries_[static_cast<size_t>(index)]; }

private:
    std::deque<Picture> entries_;
    int position_ = 0;
};

} // namespace kxsnap
