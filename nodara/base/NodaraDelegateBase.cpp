#include "nodara/base/NodaraDelegateBase.h"

namespace nodaralib {

// Out of line on purpose: the delete only ever applies to heap delegates, which the compiler
// cannot tell when it sees this inlined into a call on a local delegate.
void NodaraDelegateBase::AfterCall() {
    if (autoDelete && !heldByEvent) {
        delete this;
    }
}

void NodaraDelegateBase::ReleaseUncalled(NodaraDelegateBase* delegate) {
    if (delegate != nullptr) {
        delegate->AfterCall();
    }
}

} // namespace nodaralib
