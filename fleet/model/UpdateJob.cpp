#include "fleet/model/UpdateJob.h"

#include "platform/Error.h"

namespace ov {

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ov
