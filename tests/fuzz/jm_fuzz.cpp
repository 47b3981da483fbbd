// Any bytes given to the model reader must yield a model or nothing, never a
// crash, and whatever is kept must be safe to skin, write and export.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<ModelPart> parts;
    if (!parse_jm(reinterpret_cast<const char *>(data), size, "fuzz.jm", &parts))
        return 0;
    BonePose bones[2] = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, {0, 0, 0}},
                         {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {1, 2, 3}, {0, 1, 0}}};
    for (ModelPart &p : parts) {
        for (int t : p.triangles)
            if (t < 0 || t >= p.vertex_count)
                __builtin_trap();
        skin_part(&p, bones, 2);
    }
    std::vector<ModelPart> again;
    std::string text = jm_text(parts);
    if (!parse_jm(text.data(), text.size(), "again.jm", &again) || again.size() != parts.size())
        __builtin_trap();
    Model model{};
    model.parts = std::move(parts);
    (void)pov_mesh_text(model);
    return 0;
}
