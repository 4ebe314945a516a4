#pragma once
// The preferences the device link reads afresh each time it needs them.

class ILinkPreferences {
public:
    virtual ~ILinkPreferences() = default;
    virtual bool AutoDelete() const = 0;
    virtual bool AutoSendaric() const = 0;
    virtual bool AutoDataScope() const = 0;
};
