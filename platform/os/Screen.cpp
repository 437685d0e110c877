// The replaceable screen-depth query.
#include "platform/os/Screen.h"

#include <mutex>

namespace {

// Keeps one replaceable depth query for the whole program, guarded by a mutex.
struct TScreenQuery {
    std::mutex Lock;
    std::function<TScreenDepth()> Query;
};

TScreenQuery& Query() {
    static TScreenQuery query;
    return query;
}

}  // namespace

TScreenDepth ScreenDepth() {
    std::function<TScreenDepth()> query;
    {
        TScreenQuery& q = Query();
        std::lock_guard lock(q.Lock);
        // Copied so the query runs after the lock is released; one that calls SetScreenDepthQuery
        // would otherwise lock the mutex twice.
        query = q.Query;
    }
    return query ? query() : TScreenDepth{};
}

void SetScreenDepthQuery(std::function<TScreenDepth()> query) {
    TScreenQuery& q = Query();
    std::lock_guard lock(q.Lock);
    q.Query = std::move(query);
}
