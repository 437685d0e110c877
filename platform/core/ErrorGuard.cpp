// Error text and the catch-all guard.
#include "platform/core/ErrorGuard.h"

#include <new>

#include "platform/core/Exceptions.h"

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

bool DescribeException(const std::exception_ptr& error, std::string& message) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return false;
    } catch (const std::bad_alloc&) {
        // Whichever allocation failed (a container, a frame's buffer), the user sees the
        // system's own out-of-memory text, as the bitmap path raises it.
        message = PlatformMessages::kOutOfMemory;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = kUnknownErrorText;
    }
    return true;
}

bool RunGuarded(const std::function<void()>& body, const TErrorReporter& report) {
    try {
        body();
        return true;
    } catch (...) {
        std::string message;
        if (DescribeException(std::current_exception(), message) && report) report(message);
        return false;
    }
}
