/*
 * Rectifies a fisheye picture through a lookup table. Build casts a ray through each node of a
 * coarse output grid, projects it into the lens picture and interpolates between the nodes,
 * storing for each output pixel a source offset and two blend weights. Apply then needs only
 * integer arithmetic per frame. It relies on the sizes given to the last Build, so a change of
 * lens, view or picture size needs a new Build first. SourcePoint runs the same projection for one
 * point, without the table.
 */
#include "client/video/FisheyeMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr double kBaseFieldOfView = 90.0;
// The exact projection is worked out on a grid of this many output pixels and
// interpolated in between: the mapping is smooth, and a steering step then
// costs a frame or two instead of a trigonometric call per pixel.
constexpr int32_t kCell = 8;
// Two weights multiply to 128 * 128 = 2^14, which is why Apply shifts its blended sum right by 14.
constexpr int kWeightOne = 128;

struct Node {
    double x;
    double y;
    double radius; // 1 on the lens circle
};

// The camera basis of a view and the focal length of the output picture.
struct ViewBasis {
    double right[3];
    double up[3];
    double forward[3];
    double focal;
    double halfWidth;
    double halfHeight;
};

// The three axes are unit vectors at right angles. At pan 0 and tilt 0 the view looks along +z,
// with x to the right and y up. A zoom of zero or less counts as 1.
ViewBasis MakeBasis(const FisheyeView& view, int32_t outWidth, int32_t outHeight) {
    const double p = view.pan * kDegree;
    const double t = view.tilt * kDegree;
    const double zoom = view.zoom > 0.0 ? view.zoom : 1.0;
    ViewBasis b{};
    b.forward[0] = std::cos(t) * std::sin(p);
    b.forward[1] = std::sin(t);
    b.forward[2] = std::cos(t) * std::cos(p);
    b.right[0] = std::cos(p);
    b.right[1] = 0.0;
    b.right[2] = -std::sin(p);
    b.up[0] = -std::sin(t) * std::sin(p);
    b.up[1] = std::cos(t);
    b.up[2] = -std::sin(t) * std::cos(p);
    b.halfWidth = outWidth / 2.0;
    b.halfHeight = outHeight / 2.0;
    // Zoom divides the field of view, not the picture's scale: an output 640 wide has focal length
    // 320 / tan(45°) = 320 at zoom 1, and 320 / tan(22.5°), about 773, at zoom 2.
    b.focal = b.halfWidth / std::tan(kBaseFieldOfView / zoom / 2.0 * kDegree);
    return b;
}

// The ray through the pixel's centre is turned into the lens's frame, where its angle from the
// axis alone decides the radius: 45 degrees gives 0.5, 90 degrees gives 1. atan2 also copes with
// rays pointing behind the lens, whose radius comes out above 1.
Node Project(const FisheyeLens& lens, const ViewBasis& b, double x, double y) {
    const double cx = x + 0.5 - b.halfWidth;
    const double cy = b.halfHeight - (y + 0.5);
    double d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = b.right[i] * cx + b.up[i] * cy + b.forward[i] * b.focal;
    }
    // Into the lens's own frame: its axis is z, its picture's up is y.
    const double lx = d[0];
    // For a ceiling lens the axis is world down, and the horizontal direction of pan 0 becomes the
    // top of its picture.
    const double ly = lens.ceiling ? d[2] : d[1];
    const double lz = lens.ceiling ? -d[1] : d[2];
    const double rho = std::hypot(lx, ly);
    const double radius = std::atan2(rho, lz) / kHalfPi;
    // On the axis the ray has no sideways direction, and the divisions by rho below would fail.
    // The radius still tells straight ahead (0) from straight behind (2).
    if (rho <= 1e-12) {
        return {lens.centerX, lens.centerY, radius};
    }
    return {lens.centerX + lens.sizeX * radius * lx / rho, lens.centerY - lens.sizeY * radius * ly / rho,
            radius};
}

// Grid positions along one axis: every kCell pixels and the last pixel.
std::vector<int32_t> GridPositions(int32_t length) {
    // A length of 20 gives 0, 8, 16, 19. Ending on the last pixel means that no output pixel is
    // extrapolated; stopping the loop before it keeps it from being listed twice, and a length of
    // 1 gives just 0.
    std::vector<int32_t> positions;
    for (int32_t p = 0; p < length - 1; p += kCell) {
        positions.push_back(p);
    }
    positions.push_back(length - 1);
    return positions;
}

} // namespace

bool FisheyeMap::SourcePoint(const FisheyeLens& lens, const FisheyeView& view, int32_t outWidth,
                             int32_t outHeight, double x, double y, double& sourceX, double& sourceY) {
    // The coordinates are written even when the result is false.
    const Node node = Project(lens, MakeBasis(view, outWidth, outHeight), x, y);
    sourceX = node.x;
    sourceY = node.y;
    return node.radius <= 1.0;
}

void FisheyeMap::Build(const FisheyeLens& lens, const FisheyeView& view, int32_t inWidth, int32_t inHeight,
                       int32_t outWidth, int32_t outHeight) {
    const ViewBasis basis = MakeBasis(view, outWidth, outHeight);
    const std::vector<int32_t> gridX = GridPositions(outWidth);
    const std::vector<int32_t> gridY = GridPositions(outHeight);
    std::vector<Node> nodes(gridX.size() * gridY.size());
    for (size_t j = 0; j < gridY.size(); ++j) {
        for (size_t i = 0; i < gridX.size(); ++i) {
            nodes[j * gridX.size() + i] = Project(lens, basis, gridX[i], gridY[j]);
        }
    }

    const int64_t rowBytes = int64_t{inWidth} * 3;
    // In a picture one pixel wide or high there is no neighbour, so a step of 0 makes Apply blend
    // the pixel with itself instead of reading outside the picture.
    m_stepX = inWidth > 1 ? 3 : 0;
    m_stepY = inHeight > 1 ? -rowBytes : 0;
    // Every sample starts as black; the loop below fills in only those that hit the picture.
    m_samples.assign(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight), Sample{0, 0, 0, 0, 0});

    // Per output column: its grid cell and the share of the cell's right node.
    std::vector<uint32_t> columnCell(static_cast<size_t>(outWidth));
    std::vector<float> columnShare(static_cast<size_t>(outWidth));
    {
        size_t cell = 0;
        for (int32_t x = 0; x < outWidth; ++x) {
            // The cell index only moves forward and stops at the last pair of nodes. At width 20,
            // x = 18 falls into the cell from 16 to 19 with share 2/3, and x = 19 stays there with
            // share 1.
            while (cell + 2 < gridX.size() && x >= gridX[cell + 1]) {
                ++cell;
            }
            const size_t next = std::min(cell + 1, gridX.size() - 1);
            const int32_t span = gridX[next] - gridX[cell];
            columnCell[static_cast<size_t>(x)] = static_cast<uint32_t>(cell);
            columnShare[static_cast<size_t>(x)] =
                span > 0 ? static_cast<float>(x - gridX[cell]) / span : 0.0F;
        }
    }
    const size_t nodesPerRow = gridX.size();
    const size_t lastNode = nodesPerRow - 1;
    // The grid row interpolated to the output row: x, y and radius per grid column.
    std::vector<float> rowX(nodesPerRow);
    std::vector<float> rowY(nodesPerRow);
    std::vector<float> rowRadius(nodesPerRow);
    const float maxX = static_cast<float>(inWidth);
    const float maxY = static_cast<float>(inHeight);
    // The upper-left pixel stops one short of the edge, so that its right and lower neighbours
    // exist.
    const int32_t lastX0 = std::max(inWidth - 2, 0);
    const int32_t lastY0 = std::max(inHeight - 2, 0);

    size_t cellY = 0;
    for (int32_t y = 0; y < outHeight; ++y) {
        while (cellY + 2 < gridY.size() && y >= gridY[cellY + 1]) {
            ++cellY;
        }
        const size_t cellY1 = std::min(cellY + 1, gridY.size() - 1);
        const int32_t spanY = gridY[cellY1] - gridY[cellY];
        const double ty = spanY > 0 ? static_cast<double>(y - gridY[cellY]) / spanY : 0.0;
        // Blending vertically once per output row leaves just the horizontal blend for each pixel.
        for (size_t i = 0; i < nodesPerRow; ++i) {
            const Node& top = nodes[cellY * nodesPerRow + i];
            const Node& bottom = nodes[cellY1 * nodesPerRow + i];
            rowX[i] = static_cast<float>(top.x + (bottom.x - top.x) * ty);
            rowY[i] = static_cast<float>(top.y + (bottom.y - top.y) * ty);
            rowRadius[i] = static_cast<float>(top.radius + (bottom.radius - top.radius) * ty);
        }
        // Output row y (top-down) is memory row outHeight - 1 - y.
        Sample* row =
            m_samples.data() + static_cast<size_t>(outHeight - 1 - y) * static_cast<size_t>(outWidth);
        for (int32_t x = 0; x < outWidth; ++x) {
            const size_t i0 = columnCell[static_cast<size_t>(x)];
            const size_t i1 = std::min(i0 + 1, lastNode);
            const float tx = columnShare[static_cast<size_t>(x)];
            const float radius = rowRadius[i0] + (rowRadius[i1] - rowRadius[i0]) * tx;
            const float sx = rowX[i0] + (rowX[i1] - rowX[i0]) * tx;
            const float sy = rowY[i0] + (rowY[i1] - rowY[i0]) * tx;
            // Written as negated comparisons so that a NaN also fails them and stays black.
            if (!(radius <= 1.0F) || !(sx >= 0.0F && sx <= maxX) || !(sy >= 0.0F && sy <= maxY)) {
                continue;
            }
            // Pixel i covers [i, i + 1): its centre is i + 0.5.
            const float px = sx - 0.5F;
            const float py = sy - 0.5F;
            // Since px is at least -0.5, adding 1 before the cast makes truncation round down. sx
            // = 10.75 gives px = 10.25, pixel 10 and weight 0.25 * 128 = 32. Near the borders the
            // clamps give the edge pixel full weight: in a picture 100 wide, sx = 100 gives x0 =
            // 98 with share 1, which is pixel 99.
            const int32_t x0 = std::clamp(static_cast<int32_t>(px + 1.0F) - 1, 0, lastX0);
            const int32_t y0 = std::clamp(static_cast<int32_t>(py + 1.0F) - 1, 0, lastY0);
            const float fx = std::clamp(px - static_cast<float>(x0), 0.0F, 1.0F);
            const float fy = std::clamp(py - static_cast<float>(y0), 0.0F, 1.0F);
            Sample& s = row[x];
            // y0 counts from the top, memory rows from the bottom: in a picture 100 high, y0 = 98
            // is memory row 1 and the row below it is row 0. The limit on y0 thus also keeps the
            // step back inside the buffer.
            s.offset = static_cast<uint32_t>(int64_t{inHeight - 1 - y0} * rowBytes + int64_t{x0} * 3);
            s.weightX = static_cast<uint8_t>(fx * kWeightOne + 0.5F);
            s.weightY = static_cast<uint8_t>(fy * kWeightOne + 0.5F);
            s.inside = 1;
        }
    }
}

// The samples are stored in the memory order of the output, so the target pointer simply advances.
// Span sizes are not checked here, and a map that was never built writes nothing.
void FisheyeMap::Apply(std::span<const uint8_t> in, std::span<uint8_t> out) const {
    uint8_t* target = out.data();
    const uint8_t* source = in.data();
    const int64_t stepX = m_stepX;
    const int64_t stepY = m_stepY;
    for (const Sample& s : m_samples) {
        if (s.inside == 0) {
            target[0] = target[1] = target[2] = 0;
            target += 3;
            continue;
        }
        const uint8_t* p00 = source + s.offset;
        const uint8_t* p01 = p00 + stepX;
        const uint8_t* p10 = p00 + stepY;
        const uint8_t* p11 = p10 + stepX;
        const int wx = s.weightX;
        const int wy = s.weightY;
        for (int k = 0; k < 3; ++k) {
            const int top = p00[k] * (kWeightOne - wx) + p01[k] * wx;
            const int bottom = p10[k] * (kWeightOne - wx) + p11[k] * wx;
            // Adding half of 2^14 rounds to nearest. The largest sum, 255 * 16384 + 8192, fits an
            // int easily, and the result cannot exceed 255.
            target[k] = static_cast<uint8_t>(
                (top * (kWeightOne - wy) + bottom * wy + kWeightOne * kWeightOne / 2) >> 14);
        }
        target += 3;
    }
}
