#include "wire/json_arena.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory_resource>

namespace quitandeiro {

namespace {

std::atomic<std::size_t> g_block_cache_limit{std::size_t{16} << 20};

// Large blocks of finished documents, kept by each thread for its next parse. Fresh memory costs
// a page fault per page on first touch, which dominates reading a large text; small blocks are
// left to the heap, which reuses them anyway.
class BlockCache {
 public:
  static constexpr std::size_t kMinBlock = std::size_t{64} << 10;
  // Every cached block is allocated and freed with this alignment, so any block serves any
  // request of its size.
  static constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  static void* Allocate(std::size_t size) {
    return std::pmr::new_delete_resource()->allocate(size, kAlignment);
  }
  static void Free(void* block, std::size_t size) {
    std::pmr::new_delete_resource()->deallocate(block, size, kAlignment);
  }

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (std::size_t i = 0; i < count_; ++i) Free(entries_[i].block, entries_[i].size);
  }

  void* Take(std::size_t size) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entries_[i].size != size) continue;
      void* block = entries_[i].block;
      entries_[i] = entries_[--count_];
      bytes_ -= size;
      return block;
    }
    return nullptr;
  }

  bool Give(void* block, std::size_t size) {
    if (count_ == entries_.size() ||
        bytes_ + size > g_block_cache_limit.load(std::memory_order_relaxed))
      return false;
    entries_[count_++] = {block, size};
    bytes_ += size;
    return true;
  }

 private:
  struct Entry {
    void* block;
    std::size_t size;
  };
  std::array<Entry, 32> entries_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// The pointer is trivially destructible, so it can still be read after the thread's cache is
// gone (a document freed late in the thread's exit); it is null then and blocks go to the heap.
thread_local BlockCache* t_block_cache = nullptr;

struct BlockCacheOwner {
  BlockCache cache;
  BlockCacheOwner() { t_block_cache = &cache; }
  ~BlockCacheOwner() { t_block_cache = nullptr; }
};
thread_local BlockCacheOwner t_block_cache_owner;

BlockCache* CurrentBlockCache() {
  thread_local bool started = false;
  if (!started) {
    started = true;
    static_cast<void>(t_block_cache_owner.cache);
  }
  return t_block_cache;
}

// Heap memory through the calling thread's block cache. Stateless, so a document may be freed on
// any thread.
class RecyclingResource final : public std::pmr::memory_resource {
 private:
  static bool Cacheable(std::size_t bytes, std::size_t alignment) {
    return bytes >= BlockCache::kMinBlock && alignment <= BlockCache::kAlignment;
  }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (Cacheable(bytes, alignment)) {
      if (BlockCache* cache = CurrentBlockCache())
        if (void* block = cache->Take(bytes)) return block;
      return BlockCache::Allocate(bytes);
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }

  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    if (Cacheable(bytes, alignment)) {
      BlockCache* cache = CurrentBlockCache();
      if (cache == nullptr || !cache->Give(block, bytes)) BlockCache::Free(block, bytes);
      return;
    }
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

namespace json_internal {

std::pmr::memory_resource* Recycler() {
  // Never destroyed: documents in static objects may be freed after main returns.
  static RecyclingResource* const resource = new RecyclingResource;
  return resource;
}

}  // namespace json_internal

void SetJSONBlockCacheLimit(std::size_t bytes) {
  g_block_cache_limit.store(bytes, std::memory_order_relaxed);
}

// ---- arena ----

TJSONArena::TJSONArena(std::pmr::memory_resource* upstream, std::size_t first_chunk)
    : upstream_(upstream),
      next_size_(std::bit_ceil(std::clamp(first_chunk, kMinChunk, kMaxChunk))) {}

TJSONArena::~TJSONArena() {
  while (head_ != nullptr) {
    Chunk* next = head_->next;
    upstream_->deallocate(head_, head_->size, alignof(std::max_align_t));
    head_ = next;
  }
}

char* TJSONArena::NewChunk(std::size_t size) {
  auto* chunk = static_cast<Chunk*>(upstream_->allocate(size, alignof(std::max_align_t)));
  chunk->next = head_;
  chunk->size = size;
  head_ = chunk;
  reserved_ += size;
  return reinterpret_cast<char*>(chunk + 1);
}

void* TJSONArena::AllocateSlow(std::size_t bytes) {
  // A large block gets a chunk of its own, so the current chunk keeps being filled.
  if (bytes > next_size_ / 4) return NewChunk(sizeof(Chunk) + bytes);
  // Chunk sizes are powers of two, so the blocks of one document fit the next one.
  char* data = NewChunk(next_size_);
  cur_ = data + bytes;
  end_ = data + (next_size_ - sizeof(Chunk));
  next_size_ = std::min(next_size_ * 2, kMaxChunk);
  return data;
}

}  // namespace quitandeiro
