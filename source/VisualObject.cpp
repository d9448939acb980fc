/*
 * Gives value objects deep-copy semantics over a retain-counted VisualObjectData block: each
 * constructor makes a block of its own, the destructor drops this object's hold, and the other
 * calls pass through to the block.
 */
#include "VisualObject.h"

#include "VisualObjectData.h"

namespace Vavavo {

VisualObject::VisualObject() : objectData(new VisualObjectData) {}

VisualObject::VisualObject(const VisualIdentifier& identifier)
    : objectData(new VisualObjectData(identifier)) {}

VisualObject::VisualObject(const VisualObject& other) : objectData(new VisualObjectData(*other.objectData)) {}

VisualObject& VisualObject::operator=(const VisualObject& other) {
    if (this != &other) {
        // The copy is made before the old block is released, so an exception from new leaves this
        // object as it was. The old block lives on if a retain() holder still uses it.
        auto* copy = new VisualObjectData(*other.objectData);
        objectData->release();
        objectData = copy;
    }
    return *this;
}

VisualObject::~VisualObject() {
    objectData->release();
}

void VisualObject::dataLoadDidEnd(const VisualIdentifier&) {}

VisualIdentifier VisualObject::getIdentifier() const {
    return objectData->getIdentifier();
}

bool VisualObject::addData(const void* bytes, uint32_t count) {
    return objectData->addData(bytes, count);
}
void VisualObject::freeData() {
    objectData->freeData();
}
bool VisualObject::hasData() const {
    return objectData->hasData();
}
const uint8_t* VisualObject::getData() const {
    return objectData->getData();
}
uint32_t VisualObject::getSize() const {
    return objectData->getSize();
}
VisualObjectData* VisualObject::retain() {
    return objectData->retain();
}

} // namespace Vavavo
