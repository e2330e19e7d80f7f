#pragma once

#include <deque>
#include <functional>
#include <utility>

namespace kel::dataset {

// An event that holds any number of handlers, called in the order they were added: a base
// window and its descendant each add theirs, and neither can drop the other's. A handler that
// throws stops the handlers after it (and, for a before-event, the operation). A handler added
// while the event runs is first called the next time.
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    void add(Handler handler) { handlers_.push_back(std::move(handler)); }
    bool empty() const { return handlers_.empty(); }

    void operator()(Args... args) const {
        // A deque keeps its elements in place while handlers are added during the call.
        for (size_t i = 0, count = handlers_.size(); i < count; ++i) handlers_[i](args...);
    }

private:
    std::deque<Handler> handlers_;
};

}  // namespace kel::dataset
