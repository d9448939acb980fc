/*
 * Stores vertices on the heap in list order and keeps null entries out whichever way they arrive,
 * so code that walks the chain can dereference each one.
 */
#include "VertexChain.h"

#include <new>

namespace Vavavo {

VertexChain::VertexChain(const VertexChain& other) {
    *this = other;
}

VertexChain& VertexChain::operator=(const VertexChain& other) {
    if (this == &other) {
        return *this;
    }
    Storage copies;
    copies.reserve(other.vertices.size());
    for (const auto& vertex : other.vertices) {
        copies.emplace_back(new (std::nothrow) Vertex(*vertex));
        // A vertex that found no memory is taken out again, which makes the copy shorter but
        // leaves no null entry in it.
        if (!copies.back()) {
            copies.pop_back();
        }
    }
    vertices.swap(copies);
    return *this;
}

void VertexChain::addVertex(Vertex* vertex) {
    if (vertex != nullptr) {
        vertices.emplace_back(vertex);
    }
}

bool VertexChain::addVertex(const Vertex& vertex) {
    Vertex* copy = new (std::nothrow) Vertex(vertex);
    if (copy == nullptr) {
        return false;
    }
    vertices.emplace_back(copy);
    return true;
}

Vertex* VertexChain::at(std::size_t index) const {
    return index < vertices.size() ? vertices[index].get() : nullptr;
}

} // namespace Vavavo
