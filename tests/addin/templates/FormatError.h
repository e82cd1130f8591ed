// What the exchange format tests share.
#pragma once

#include "addin/templates/TemplateExchange.h"

#include <functional>
#include <string>

// The message of the ETemplateFormatError that read raises, or "(no error)".
inline std::string FormatError(const std::function<void()>& read)
{
    try {
        read();
    } catch (const addin::ETemplateFormatError& e) {
        return e.Message();
    }
    return "(no error)";
}
