// The executors of the Fast and Prim records of the sets with texture
// coordinates, and their packed forms.
#include "listfast.h"

DL_FAST(3, TexCoordVertex)
DL_FAST(5, NormalTexCoordVertex)
DL_FAST(6, ColorTexCoordVertex)
DL_FAST(7, NormalColorTexCoordVertex)

DL_PACKED_AS_PRIM(3, TexCoordVertex)
DL_PACKED_AS_PRIM(5, NormalTexCoordVertex)
DL_PACKED_AS_PRIM(6, ColorTexCoordVertex)
DL_PACKED_AS_PRIM(7, NormalColorTexCoordVertex)
