#pragma once

#include "VisualIdentifier.h"

#include <cstdint>

namespace Vavavo {

class VisualObjectData;

/// Abstract base of the value classes: owns one retain-counted data block and so carries an
/// identity. Copies are deep and keep the identity.
class VisualObject {
public:
    VisualObject();
    explicit VisualObject(const VisualIdentifier& identifier);
    VisualObject(const VisualObject& other);
    VisualObject& operator=(const VisualObject& other);
    virtual ~VisualObject();

    /// A heap copy of the concrete object.
    virtual VisualObject* clone() const = 0;
    /// Called when a data load into this object has finished; the base does nothing.
    virtual void dataLoadDidEnd(const VisualIdentifier& identifier);

    VisualIdentifier getIdentifier() const;

    bool addData(const void* bytes, uint32_t count);
    void freeData();
    bool hasData() const;
    const uint8_t* getData() const;
    uint32_t getSize() const;
    /// Adds a holder of this object's data (a download writing into it) and returns the block.
    VisualObjectData* retain();

private:
    VisualObjectData* objectData;
};

} // namespace Vavavo
