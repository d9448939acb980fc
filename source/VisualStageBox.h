#pragma once

#include "RGBAColor.h"
#include "VertexChain.h"
#include "VisualIdentifier.h"
#include "VisualStagePosition.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vavavo {

class VisualAsset;
class VisualCamera;
struct Vertex;

/// Bits of a box's scaling behaviour.
enum ScalingBehaviour : int32_t {
    kNoScalingBehaviour = 0,
    /// Size limits and clipping to the stage apply.
    kApplySizeLimits = 2,
    /// With kApplySizeLimits: a dimension that changes scales the other by the same ratio.
    kKeepAspectRatio = 4,
    /// No clipping to the stage area.
    kDoNotClipToStage = 16,
};

/// The rectangle (with a depth) that an asset's content occupies on the stage, laid out from the
/// content's pixel size, a stage position, the asset's camera, the scaling behaviour and a
/// magnification. It owns the asset's vertex chains; vertices made relative to the box follow it
/// whenever it is laid out again. Setters mark the box invalid; getters lay it out first when it is.
/// Render thread only (the layout reads the canvas size).
class VisualStageBox {
public:
    /// A box without an asset is reported and cannot lay itself out.
    explicit VisualStageBox(VisualAsset* asset);
    /// Copies every field, the asset it refers to included, and every chain and vertex.
    VisualStageBox(const VisualStageBox& other);
    VisualStageBox& operator=(const VisualStageBox& other);
    ~VisualStageBox();

    /// The asset whose camera and image the layout uses (a copied asset points its box at itself).
    void setAssetRef(VisualAsset* asset);

    void setContentPixelWidth(uint32_t width);
    void setContentPixelHeight(uint32_t height);
    uint32_t getContentPixelWidth() const { return contentPixelWidth; }
    uint32_t getContentPixelHeight() const { return contentPixelHeight; }
    /// The box's depth (unscaled and scaled).
    void setCoordDepth(double depth);
    void setStagePosition(const VisualStagePosition& position);
    VisualStagePosition getStagePosition() const { return stagePosition; }
    /// A bit set of ScalingBehaviour.
    void setScalingBehaviour(int32_t behaviour);
    int32_t getScalingBehaviour() const { return scalingBehaviour; }
    void setMagnification(double value);
    double getMagnification() const { return magnification; }

    /// Lays the box out now with the asset's camera and moves the relative vertices along.
    void update();
    void updateIfInvalid();
    bool getIsValid() const { return isValid; }

    double getTopCoord();
    double getLeftCoord();
    double getBottomCoord();
    double getRightCoord();
    /// Extremes of a chain, each taken together with 0.0; 0.0 for an unknown chain (reported).
    double getTopCoord(const VisualIdentifier& vertexChainName);
    double getLeftCoord(const VisualIdentifier& vertexChainName);
    double getBottomCoord(const VisualIdentifier& vertexChainName);
    double getRightCoord(const VisualIdentifier& vertexChainName);
    double getFrontPosition();
    double getBackPosition();
    double getCoordWidth();
    double getUnscaledCoordWidth();
    double getCoordHeight();
    double getUnscaledCoordHeight();
    double getCoordDepth();

    /// A new, empty chain under the name; a chain held there before is deleted.
    void initializeVertexChain(const VisualIdentifier& vertexChainName);
    /// Appends the vertex to the named chain, which takes it over; a missing chain is created. Its
    /// relative values are applied to the box as laid out now (or at the next layout).
    void addVertexToChain(const VisualIdentifier& vertexChainName, Vertex* vertex);
    /// The named chain, or null (reported).
    VertexChain* getVertexChain(const VisualIdentifier& vertexChainName);
    /// The index-th chain in identifier order, or null.
    VertexChain* getVertexChainAt(std::size_t index);
    /// The index-th chain's identifier, or the box's empty identifier.
    VisualIdentifier getVertexChainIdentifierAt(std::size_t index) const;
    std::size_t getNumberOfVertexChains() const { return vertexChains.size(); }
    /// The chains' identifiers in identifier order.
    std::vector<VisualIdentifier> getVertexChainIdentifiers() const;
    void removeAllVertexChains();

    /// A new textured vertex placed relative to the box (fractions of its width, height and depth) and
    /// to the image's logical size; the caller owns it until it is added to a chain.
    Vertex* createVertex(double relX, double relY, double relZ, double relS, double relT,
                         const RGBAColor& color);
    /// A new untextured vertex placed relative to the box.
    Vertex* createVertex(double relX, double relY, double relZ, const RGBAColor& color);

    /// Every vertex's effective colour := its colour as set times opacity (all four components).
    void setOpacityValue(double opacity);

    /// Smallest relS / relT of all vertices, starting from 1.0; largest, starting from 0.0.
    double getMinRelS() const;
    double getMinRelT() const;
    double getMaxRelS() const;
    double getMaxRelT() const;

private:
    using ChainMap = std::map<VisualIdentifier, std::unique_ptr<VertexChain>>;

    void invalidate() { isValid = false; }
    /// The layout proper; needs the asset.
    void layout(const VisualCamera& camera);
    void applyMagnification();
    void updateVertices();
    /// Positions (and texture coordinates) of one vertex from its relative values.
    void placeVertex(Vertex& vertex) const;
    /// A margin or limit in stage units along one axis.
    double measureHorizontal(double value, int32_t unit, const VisualCamera& camera) const;
    double measureVertical(double value, int32_t unit, const VisualCamera& camera) const;
    bool keepsAspectRatio() const;

    VisualAsset* assetRef = nullptr;
    bool isValid = false;
    double topCoord = 0.0;
    double leftCoord = 0.0;
    double bottomCoord = 0.0;
    double rightCoord = 0.0;
    double frontPosition = 0.0;
    double backPosition = 0.0;
    double coordWidth = 0.0;
    double unscaledCoordWidth = 0.0;
    double coordHeight = 0.0;
    double unscaledCoordHeight = 0.0;
    double coordDepth = 0.0;
    double unscaledCoordDepth = 0.0;
    uint32_t contentPixelWidth = 0;
    uint32_t contentPixelHeight = 0;
    VisualStagePosition stagePosition;
    int32_t scalingBehaviour = kApplySizeLimits | kKeepAspectRatio;
    double magnification = 1.0;
    ChainMap vertexChains;
    VisualIdentifier emptyIdentifier;
};

} // namespace Vavavo
