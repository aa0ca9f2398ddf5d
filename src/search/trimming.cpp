#include "search/trimming.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/parallel.h"
#include "base/platform.h"

namespace covescope {

namespace {

// Below this many potential bubbles one thread is quicker than starting more.
constexpr std::size_t PARALLEL_TRIM_MINIMUM = 4096;
// Bubbles a thread takes at a time when deciding containment.
constexpr std::size_t TRIM_CHUNK = 256;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h;
}

// Equal for sameBubble bubbles.
std::uint64_t identityHash(const Bubble& b) {
  std::uint64_t h = mix(0, b.memberCount());
  h = mix(h, b.oneWayExitCount());
  h = mix(h, b.entranceCount());
  h = mix(h, b.oneWayEntry);
  for (std::uint16_t s : b.members) {
    h = mix(h, s);
  }
  return h;
}

// One bit per sector hash: a bubble's signature holds the bits of all its
// members, so a subset's signature is a subset of the superset's.
std::uint64_t memberSignature(const std::uint16_t* first, const std::uint16_t* last) {
  std::uint64_t sig = 0;
  for (; first != last; ++first) {
    sig |= 1ULL << ((static_cast<std::uint32_t>(*first) * 0x9E3779B1U) >> 26);
  }
  return sig;
}

// Every bubble's distinct members in ascending order, and for every sector the
// bubbles that hold it, in ascending index order.
struct MemberIndex {
  std::vector<std::size_t> setBegin;  // set of bubble i: sets[setBegin[i] .. setBegin[i+1])
  std::vector<std::uint16_t> sets;
  std::vector<std::uint64_t> signatures;
  std::vector<std::size_t>
      holderBegin;  // holders of s: holders[holderBegin[s] .. holderBegin[s+1])
  std::vector<std::uint32_t> holders;
};

MemberIndex buildMemberIndex(const std::vector<Bubble>& items) {
  MemberIndex index;
  const std::size_t n = items.size();
  index.setBegin.resize(n + 1);
  index.signatures.resize(n);
  std::size_t total = 0;
  for (const Bubble& b : items) {
    total += b.memberCount();
  }
  index.sets.reserve(total);
  for (std::size_t i = 0; i < n; ++i) {
    index.setBegin[i] = index.sets.size();
    index.sets.insert(index.sets.end(), items[i].members.begin(), items[i].members.end());
    auto first = index.sets.begin() + static_cast<std::ptrdiff_t>(index.setBegin[i]);
    std::sort(first, index.sets.end());
    index.sets.erase(std::unique(first, index.sets.end()), index.sets.end());
    index.signatures[i] = memberSignature(&*first, index.sets.data() + index.sets.size());
  }
  index.setBegin[n] = index.sets.size();

  // Sized to the highest member: a small universe's index is small too.
  const std::uint16_t highest =
      index.sets.empty() ? 0 : *std::max_element(index.sets.begin(), index.sets.end());
  index.holderBegin.assign(std::size_t{highest} + 2, 0);
  for (std::uint16_t s : index.sets) {
    ++index.holderBegin[s + 1];
  }
  for (std::size_t s = 1; s < index.holderBegin.size(); ++s) {
    index.holderBegin[s] += index.holderBegin[s - 1];
  }
  index.holders.resize(index.sets.size());
  std::vector<std::size_t> fill(index.holderBegin.begin(), index.holderBegin.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = index.setBegin[i]; k < index.setBegin[i + 1]; ++k) {
      index.holders[fill[index.sets[k]]++] = static_cast<std::uint32_t>(i);
    }
  }
  return index;
}

// Marks every bubble that some later bubble repeats exactly.
void markRepeated(const std::vector<Bubble>& items, std::vector<std::uint8_t>& dropped) {
  // For each hash, the indices seen so far (all later than the current one)
  // that are not themselves repeated later; identical ones share a hash.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> later;
  later.reserve(items.size());
  for (std::size_t i = items.size(); i-- > 0;) {
    std::vector<std::uint32_t>& bucket = later[identityHash(items[i])];
    const bool repeated = std::any_of(bucket.begin(), bucket.end(), [&](std::uint32_t j) {
      return sameBubble(items[i], items[j]);
    });
    if (repeated) {
      dropped[i] = 1;
    } else {
      bucket.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

// True when some bubble other than i, not identical to it, covers it.
bool isCovered(const std::vector<Bubble>& items, const MemberIndex& index, std::size_t i) {
  const Bubble& small = items[i];
  const std::uint16_t* setFirst = index.sets.data() + index.setBegin[i];
  const std::uint16_t* setLast = index.sets.data() + index.setBegin[i + 1];
  if (setFirst == setLast) {
    return false;
  }
  // Every covering bubble holds every member, so the rarest one has the
  // shortest list of candidates.
  std::uint16_t rarest = *setFirst;
  for (const std::uint16_t* p = setFirst; p != setLast; ++p) {
    if (index.holderBegin[*p + 1] - index.holderBegin[*p] <
        index.holderBegin[rarest + 1] - index.holderBegin[rarest]) {
      rarest = *p;
    }
  }
  const std::uint64_t signature = index.signatures[i];
  for (std::size_t k = index.holderBegin[rarest]; k < index.holderBegin[rarest + 1]; ++k) {
    const std::uint32_t j = index.holders[k];
    if (j == i) {
      continue;
    }
    const Bubble& big = items[j];
    if (big.memberCount() < small.memberCount() || big.entranceCount() > small.entranceCount() ||
        (signature & ~index.signatures[j]) != 0) {
      continue;
    }
    const std::uint16_t* bigFirst = index.sets.data() + index.setBegin[j];
    const std::uint16_t* bigLast = index.sets.data() + index.setBegin[j + 1];
    if (std::includes(bigFirst, bigLast, setFirst, setLast) && !sameBubble(small, big)) {
      return true;
    }
  }
  return false;
}

void markCovered(const std::vector<Bubble>& items, const MemberIndex& index,
                 std::vector<std::uint8_t>& dropped, unsigned threads) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t first = next.fetch_add(TRIM_CHUNK);
      if (first >= items.size()) {
        return;
      }
      const std::size_t last = std::min(first + TRIM_CHUNK, items.size());
      for (std::size_t i = first; i < last; ++i) {
        if (dropped[i] == 0 && isCovered(items, index, i)) {
          dropped[i] = 1;
        }
      }
    }
  };
  if (threads <= 1 || items.size() < PARALLEL_TRIM_MINIMUM) {
    work();
    return;
  }
  // Each index is decided by exactly one thread, which alone writes dropped[i].
  runSharedWork(threads, work);
}

}  // namespace

void trimBubbles(const BubbleStore& potential, BubbleStore& found, const SearchOptions& options) {
  const unsigned threads = options.threads == 0 ? availableProcessors() : options.threads;
  const ListRoom room = listRoom(options);
  try {
    const std::vector<Bubble>& items = potential.items;
    std::vector<std::uint8_t> dropped(items.size(), 0);
    markRepeated(items, dropped);
    const MemberIndex index = buildMemberIndex(items);
    markCovered(items, index, dropped, threads);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (dropped[i] == 0) {
        // found has room for all of potential, so this never refuses.
        addBubble(found, copyBubble(items[i], room));
      }
    }
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
  }
}

}  // namespace covescope
