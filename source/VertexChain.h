#pragma once

#include "Vertex.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Vavavo {

/// An ordered list of vertices, in drawing order, that owns them. A textured quad is listed top-left,
/// bottom-left, bottom-right, top-right. Copies are deep.
class VertexChain {
public:
    using Storage = std::vector<std::unique_ptr<Vertex>>;

    VertexChain() = default;
    ~VertexChain() = default;
    VertexChain(const VertexChain& other);
    VertexChain& operator=(const VertexChain& other);
    VertexChain(VertexChain&& other) noexcept = default;
    VertexChain& operator=(VertexChain&& other) noexcept = default;

    /// Appends the vertex and takes it over; a null vertex is ignored.
    void addVertex(Vertex* vertex);
    /// Appends a copy; false when no memory was left for it.
    bool addVertex(const Vertex& vertex);

    std::size_t size() const { return vertices.size(); }
    bool empty() const { return vertices.empty(); }
    /// The vertex at index, or null beyond the last one.
    Vertex* at(std::size_t index) const;

    Storage::const_iterator begin() const { return vertices.begin(); }
    Storage::const_iterator end() const { return vertices.end(); }

    /// Deletes every vertex.
    void clear() { vertices.clear(); }

private:
    Storage vertices;
};

} // namespace Vavavo
