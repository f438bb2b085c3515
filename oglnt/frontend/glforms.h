// How each gl* entry of the client driver passes its command on, by command
// name (the prototypes and the table order are the runtime's, gl11procs.def):
//   #define GLFORM_<Name> Form, Callee
//   VERTEX      vertex data: straight to Callee while no list is compiled, else
//               the command's slot of the current dispatch table
//   POSITION    the same for the vertex itself, in one test: straight to the
//               pipeline's vertex step while no list is compiled and glBegin
//               is open, else as VERTEX
//   COLOUR      the same for a colour, in one test: straight to the
//               pipeline's RGBA colour step while no list is compiled in RGBA
//               mode, else as VERTEX
//   LIST        the command's slot of the current dispatch table
//   BITMAP      the Bitmap slot, with the flag 0 (image from the application)
//   PRIORITIZE  the command's slot, then Callee as well
//   DIRECT      Callee, never a table
//   FLUSH       Callee, also on a thread without a current context
//   GETSTRING   the partner's string when it has one, else Callee
//   INDEX       glIndexf's slot of the current dispatch table, with the index
//               the expression given for Callee makes of the arguments (an
//               unsigned byte index is taken as it stands, not scaled)
// GL_FORM(Name) gives the two as arguments of the macro it is written in; a
// command of the runtime's table without a row here does not compile.
#pragma once
// The name is pasted unexpanded, and the result is then scanned again: GL_FORM(Vertex3f) becomes
// GLFORM_Vertex3f and then POSITION, __QL_Vertex3fTS. The comma separates arguments only after
// that expansion, so a macro that wants form and callee apart has to hand the text on to a second
// macro. A name without a row stays the single undefined token GLFORM_<Name>.
#define GL_FORM(Name) GLFORM_##Name
// Starting and ending a list cannot themselves be list contents: glEndList has to act while the
// list is still being compiled, so both skip the dispatch table, whichever table is current.
#define GLFORM_NewList DIRECT, __glim_NewListTS
#define GLFORM_EndList DIRECT, __glim_EndListTS
// The trailing comma is part of the row: it leaves the second argument empty, so a macro taking
// form and callee still gets two. A list may call another list, hence the slot and not a direct
// call.
#define GLFORM_CallList LIST,
#define GLFORM_CallLists LIST,
// Deleting lists and reserving names take effect at once, even between glNewList and glEndList;
// glGenLists also has a return value the caller needs immediately. glListBase below differs, being
// a state change that a list can hold.
#define GLFORM_DeleteLists DIRECT, __glim_DeleteListsTS
#define GLFORM_GenLists DIRECT, __glim_GenListsTS
#define GLFORM_ListBase LIST,
#define GLFORM_Begin LIST,
// No callee here either. The form exists because its slot takes one argument more than the
// application passes, so a plain LIST row would not match the slot's signature.
#define GLFORM_Bitmap BITMAP,
// The callee is still needed beside the short path. With no list compiled, glColor3b goes to the
// pipeline's colour step in RGBA mode but to __QL_Color3bTS in colour index mode; with a list
// being compiled it goes to the Color3b slot. Each row names the callee of its own component count
// and type, since the argument lists differ.
#define GLFORM_Color3b COLOUR, __QL_Color3bTS
#define GLFORM_Color3bv COLOUR, __QL_Color3bvTS
#define GLFORM_Color3d COLOUR, __QL_Color3dTS
#define GLFORM_Color3dv COLOUR, __QL_Color3dvTS
#define GLFORM_Color3f COLOUR, __QL_Color3fTS
#define GLFORM_Color3fv COLOUR, __QL_Color3fvTS
#define GLFORM_Color3i COLOUR, __QL_Color3iTS
#define GLFORM_Color3iv COLOUR, __QL_Color3ivTS
#define GLFORM_Color3s COLOUR, __QL_Color3sTS
#define GLFORM_Color3sv COLOUR, __QL_Color3svTS
#define GLFORM_Color3ub COLOUR, __QL_Color3ubTS
#define GLFORM_Color3ubv COLOUR, __QL_Color3ubvTS
#define GLFORM_Color3ui COLOUR, __QL_Color3uiTS
#define GLFORM_Color3uiv COLOUR, __QL_Color3uivTS
#define GLFORM_Color3us COLOUR, __QL_Color3usTS
#define GLFORM_Color3usv COLOUR, __QL_Color3usvTS
#define GLFORM_Color4b COLOUR, __QL_Color4bTS
#define GLFORM_Color4bv COLOUR, __QL_Color4bvTS
#define GLFORM_Color4d COLOUR, __QL_Color4dTS
#define GLFORM_Color4dv COLOUR, __QL_Color4dvTS
#define GLFORM_Color4f COLOUR, __QL_Color4fTS
#define GLFORM_Color4fv COLOUR, __QL_Color4fvTS
#define GLFORM_Color4i COLOUR, __QL_Color4iTS
#define GLFORM_Color4iv COLOUR, __QL_Color4ivTS
#define GLFORM_Color4s COLOUR, __QL_Color4sTS
#define GLFORM_Color4sv COLOUR, __QL_Color4svTS
#define GLFORM_Color4ub COLOUR, __QL_Color4ubTS
#define GLFORM_Color4ubv COLOUR, __QL_Color4ubvTS
#define GLFORM_Color4ui COLOUR, __QL_Color4uiTS
#define GLFORM_Color4uiv COLOUR, __QL_Color4uivTS
#define GLFORM_Color4us COLOUR, __QL_Color4usTS
#define GLFORM_Color4usv COLOUR, __QL_Color4usvTS
// Unlike the colours around it, the edge flag has no shortcut: it goes through the table whether
// or not a list is compiled, so the entry installed there decides what happens in both cases.
#define GLFORM_EdgeFlag LIST,
#define GLFORM_EdgeFlagv LIST,
#define GLFORM_End LIST,
#define GLFORM_Indexd LIST,
#define GLFORM_Indexdv LIST,
#define GLFORM_Indexf LIST,
#define GLFORM_Indexfv LIST,
#define GLFORM_Indexi LIST,
#define GLFORM_Indexiv LIST,
#define GLFORM_Indexs LIST,
#define GLFORM_Indexsv LIST,
// For the VERTEX rows the table counts only while a list is compiled. Replacing a slot of the
// current table therefore does not change what glNormal3f does outside a list; for that the callee
// itself, or this row, has to change.
#define GLFORM_Normal3b VERTEX, __QL_Normal3bTS
#define GLFORM_Normal3bv VERTEX, __QL_Normal3bvTS
#define GLFORM_Normal3d VERTEX, __QL_Normal3dTS
#define GLFORM_Normal3dv VERTEX, __QL_Normal3dvTS
#define GLFORM_Normal3f VERTEX, __QL_Normal3fTS
#define GLFORM_Normal3fv VERTEX, __QL_Normal3fvTS
#define GLFORM_Normal3i VERTEX, __QL_Normal3iTS
#define GLFORM_Normal3iv VERTEX, __QL_Normal3ivTS
#define GLFORM_Normal3s VERTEX, __QL_Normal3sTS
#define GLFORM_Normal3sv VERTEX, __QL_Normal3svTS
// These take coordinates like glVertex but set the raster position and add no vertex to a
// primitive, so they have none of the vertex shortcuts and stay with the table.
#define GLFORM_RasterPos2d LIST,
#define GLFORM_RasterPos2dv LIST,
#define GLFORM_RasterPos2f LIST,
#define GLFORM_RasterPos2fv LIST,
#define GLFORM_RasterPos2i LIST,
#define GLFORM_RasterPos2iv LIST,
#define GLFORM_RasterPos2s LIST,
#define GLFORM_RasterPos2sv LIST,
#define GLFORM_RasterPos3d LIST,
#define GLFORM_RasterPos3dv LIST,
#define GLFORM_RasterPos3f LIST,
#define GLFORM_RasterPos3fv LIST,
#define GLFORM_RasterPos3i LIST,
#define GLFORM_RasterPos3iv LIST,
#define GLFORM_RasterPos3s LIST,
#define GLFORM_RasterPos3sv LIST,
#define GLFORM_RasterPos4d LIST,
#define GLFORM_RasterPos4dv LIST,
#define GLFORM_RasterPos4f LIST,
#define GLFORM_RasterPos4fv LIST,
#define GLFORM_RasterPos4i LIST,
#define GLFORM_RasterPos4iv LIST,
#define GLFORM_RasterPos4s LIST,
#define GLFORM_RasterPos4sv LIST,
#define GLFORM_Rectd LIST,
#define GLFORM_Rectdv LIST,
#define GLFORM_Rectf LIST,
#define GLFORM_Rectfv LIST,
#define GLFORM_Recti LIST,
#define GLFORM_Rectiv LIST,
#define GLFORM_Rects LIST,
#define GLFORM_Rectsv LIST,
// Texture coordinates follow the normals: one test for a list being compiled, then the callee of
// the exact count and type, or the slot.
#define GLFORM_TexCoord1d VERTEX, __QL_TexCoord1dTS
#define GLFORM_TexCoord1dv VERTEX, __QL_TexCoord1dvTS
#define GLFORM_TexCoord1f VERTEX, __QL_TexCoord1fTS
#define GLFORM_TexCoord1fv VERTEX, __QL_TexCoord1fvTS
#define GLFORM_TexCoord1i VERTEX, __QL_TexCoord1iTS
#define GLFORM_TexCoord1iv VERTEX, __QL_TexCoord1ivTS
#define GLFORM_TexCoord1s VERTEX, __QL_TexCoord1sTS
#define GLFORM_TexCoord1sv VERTEX, __QL_TexCoord1svTS
#define GLFORM_TexCoord2d VERTEX, __QL_TexCoord2dTS
#define GLFORM_TexCoord2dv VERTEX, __QL_TexCoord2dvTS
#define GLFORM_TexCoord2f VERTEX, __QL_TexCoord2fTS
#define GLFORM_TexCoord2fv VERTEX, __QL_TexCoord2fvTS
#define GLFORM_TexCoord2i VERTEX, __QL_TexCoord2iTS
#define GLFORM_TexCoord2iv VERTEX, __QL_TexCoord2ivTS
#define GLFORM_TexCoord2s VERTEX, __QL_TexCoord2sTS
#define GLFORM_TexCoord2sv VERTEX, __QL_TexCoord2svTS
#define GLFORM_TexCoord3d VERTEX, __QL_TexCoord3dTS
#define GLFORM_TexCoord3dv VERTEX, __QL_TexCoord3dvTS
#define GLFORM_TexCoord3f VERTEX, __QL_TexCoord3fTS
#define GLFORM_TexCoord3fv VERTEX, __QL_TexCoord3fvTS
#define GLFORM_TexCoord3i VERTEX, __QL_TexCoord3iTS
#define GLFORM_TexCoord3iv VERTEX, __QL_TexCoord3ivTS
#define GLFORM_TexCoord3s VERTEX, __QL_TexCoord3sTS
#define GLFORM_TexCoord3sv VERTEX, __QL_TexCoord3svTS
#define GLFORM_TexCoord4d VERTEX, __QL_TexCoord4dTS
#define GLFORM_TexCoord4dv VERTEX, __QL_TexCoord4dvTS
#define GLFORM_TexCoord4f VERTEX, __QL_TexCoord4fTS
#define GLFORM_TexCoord4fv VERTEX, __QL_TexCoord4fvTS
#define GLFORM_TexCoord4i VERTEX, __QL_TexCoord4iTS
#define GLFORM_TexCoord4iv VERTEX, __QL_TexCoord4ivTS
#define GLFORM_TexCoord4s VERTEX, __QL_TexCoord4sTS
#define GLFORM_TexCoord4sv VERTEX, __QL_TexCoord4svTS
#define GLFORM_Vertex2d VERTEX, __QL_Vertex2dTS
#define GLFORM_Vertex2dv VERTEX, __QL_Vertex2dvTS
// Only Vertex2f, Vertex2fv and Vertex3f use this form. With no list compiled, glVertex2f between
// glBegin and glEnd goes to the pipeline's vertex step, while outside glBegin it reaches
// __QL_Vertex2fTS, so that callee must cope with being called when no primitive is open.
#define GLFORM_Vertex2f POSITION, __QL_Vertex2fTS
#define GLFORM_Vertex2fv POSITION, __QL_Vertex2fvTS
#define GLFORM_Vertex2i VERTEX, __QL_Vertex2iTS
#define GLFORM_Vertex2iv VERTEX, __QL_Vertex2ivTS
#define GLFORM_Vertex2s VERTEX, __QL_Vertex2sTS
#define GLFORM_Vertex2sv VERTEX, __QL_Vertex2svTS
#define GLFORM_Vertex3d VERTEX, __QL_Vertex3dTS
#define GLFORM_Vertex3dv VERTEX, __QL_Vertex3dvTS
#define GLFORM_Vertex3f POSITION, __QL_Vertex3fTS
// Takes the general form although Vertex3f above does not: with no list compiled it calls its
// callee whether or not glBegin is open.
#define GLFORM_Vertex3fv VERTEX, __QL_Vertex3fvTS
#define GLFORM_Vertex3i VERTEX, __QL_Vertex3iTS
#define GLFORM_Vertex3iv VERTEX, __QL_Vertex3ivTS
#define GLFORM_Vertex3s VERTEX, __QL_Vertex3sTS
#define GLFORM_Vertex3sv VERTEX, __QL_Vertex3svTS
#define GLFORM_Vertex4d VERTEX, __QL_Vertex4dTS
#define GLFORM_Vertex4dv VERTEX, __QL_Vertex4dvTS
#define GLFORM_Vertex4f VERTEX, __QL_Vertex4fTS
#define GLFORM_Vertex4fv VERTEX, __QL_Vertex4fvTS
#define GLFORM_Vertex4i VERTEX, __QL_Vertex4iTS
#define GLFORM_Vertex4iv VERTEX, __QL_Vertex4ivTS
#define GLFORM_Vertex4s VERTEX, __QL_Vertex4sTS
#define GLFORM_Vertex4sv VERTEX, __QL_Vertex4svTS
// State setters from here to the texture generation rows can be recorded in a list, so the current
// table decides between executing and recording. The f, fv, i and iv variants have slots of their
// own and are not folded together here.
#define GLFORM_ClipPlane LIST,
#define GLFORM_ColorMaterial LIST,
#define GLFORM_CullFace LIST,
#define GLFORM_Fogf LIST,
#define GLFORM_Fogfv LIST,
#define GLFORM_Fogi LIST,
#define GLFORM_Fogiv LIST,
#define GLFORM_FrontFace LIST,
#define GLFORM_Hint LIST,
#define GLFORM_Lightf LIST,
#define GLFORM_Lightfv LIST,
#define GLFORM_Lighti LIST,
#define GLFORM_Lightiv LIST,
#define GLFORM_LightModelf LIST,
#define GLFORM_LightModelfv LIST,
#define GLFORM_LightModeli LIST,
#define GLFORM_LightModeliv LIST,
#define GLFORM_LineStipple LIST,
#define GLFORM_LineWidth LIST,
#define GLFORM_Materialf LIST,
#define GLFORM_Materialfv LIST,
#define GLFORM_Materiali LIST,
#define GLFORM_Materialiv LIST,
#define GLFORM_PointSize LIST,
#define GLFORM_PolygonMode LIST,
#define GLFORM_PolygonStipple LIST,
#define GLFORM_Scissor LIST,
#define GLFORM_ShadeModel LIST,
#define GLFORM_TexParameterf LIST,
#define GLFORM_TexParameterfv LIST,
#define GLFORM_TexParameteri LIST,
#define GLFORM_TexParameteriv LIST,
// Only the image pointer is handed on. The application may reuse its memory once the call returns,
// so the routine in the slot has to take what it needs from the image before then.
#define GLFORM_TexImage1D LIST,
#define GLFORM_TexImage2D LIST,
#define GLFORM_TexEnvf LIST,
#define GLFORM_TexEnvfv LIST,
#define GLFORM_TexEnvi LIST,
#define GLFORM_TexEnviv LIST,
#define GLFORM_TexGend LIST,
#define GLFORM_TexGendv LIST,
#define GLFORM_TexGenf LIST,
#define GLFORM_TexGenfv LIST,
#define GLFORM_TexGeni LIST,
#define GLFORM_TexGeniv LIST,
// These are not recorded in lists: the first two hand over a buffer of the application, and
// glRenderMode returns a count for the mode being left. The callee prefix varies between rows, so
// it is spelled out and cannot be derived from the command name.
#define GLFORM_FeedbackBuffer DIRECT, __glim_FeedbackBufferTS
#define GLFORM_SelectBuffer DIRECT, __glim_SelectBufferTS
#define GLFORM_RenderMode DIRECT, __glimql_RenderModeTS
#define GLFORM_InitNames LIST,
#define GLFORM_LoadName LIST,
#define GLFORM_PassThrough LIST,
#define GLFORM_PopName LIST,
#define GLFORM_PushName LIST,
#define GLFORM_DrawBuffer LIST,
#define GLFORM_Clear LIST,
#define GLFORM_ClearAccum LIST,
#define GLFORM_ClearIndex LIST,
#define GLFORM_ClearColor LIST,
#define GLFORM_ClearStencil LIST,
#define GLFORM_ClearDepth LIST,
#define GLFORM_StencilMask LIST,
#define GLFORM_ColorMask LIST,
#define GLFORM_DepthMask LIST,
#define GLFORM_IndexMask LIST,
#define GLFORM_Accum LIST,
#define GLFORM_Disable LIST,
#define GLFORM_Enable LIST,
// Neither command goes into a list; both run at once even while one is compiled. They need a form
// of their own because DIRECT makes no allowance for a thread that has no current context.
#define GLFORM_Finish FLUSH, __glim_FinishTS
#define GLFORM_Flush FLUSH, __glim_FlushTS
#define GLFORM_PopAttrib LIST,
#define GLFORM_PushAttrib LIST,
#define GLFORM_Map1d LIST,
#define GLFORM_Map1f LIST,
#define GLFORM_Map2d LIST,
#define GLFORM_Map2f LIST,
#define GLFORM_MapGrid1d LIST,
#define GLFORM_MapGrid1f LIST,
#define GLFORM_MapGrid2d LIST,
#define GLFORM_MapGrid2f LIST,
#define GLFORM_EvalCoord1d LIST,
#define GLFORM_EvalCoord1dv LIST,
#define GLFORM_EvalCoord1f LIST,
#define GLFORM_EvalCoord1fv LIST,
#define GLFORM_EvalCoord2d LIST,
#define GLFORM_EvalCoord2dv LIST,
#define GLFORM_EvalCoord2f LIST,
#define GLFORM_EvalCoord2fv LIST,
#define GLFORM_EvalMesh1 LIST,
#define GLFORM_EvalPoint1 LIST,
#define GLFORM_EvalMesh2 LIST,
#define GLFORM_EvalPoint2 LIST,
#define GLFORM_AlphaFunc LIST,
#define GLFORM_BlendFunc LIST,
#define GLFORM_LogicOp LIST,
#define GLFORM_StencilFunc LIST,
#define GLFORM_StencilOp LIST,
#define GLFORM_DepthFunc LIST,
#define GLFORM_PixelZoom LIST,
#define GLFORM_PixelTransferf LIST,
#define GLFORM_PixelTransferi LIST,
// Pixel storage is client state that governs how images are read from memory. It has to be in
// force at once even during list compilation, because an image given to a following glDrawPixels
// is unpacked when that command is called, not when the list runs.
#define GLFORM_PixelStoref DIRECT, zanfPixelStorefTS
#define GLFORM_PixelStorei DIRECT, zanfPixelStoreiTS
#define GLFORM_PixelMapfv LIST,
#define GLFORM_PixelMapuiv LIST,
#define GLFORM_PixelMapusv LIST,
#define GLFORM_ReadBuffer LIST,
#define GLFORM_CopyPixels LIST,
#define GLFORM_ReadPixels DIRECT, __glimql_ReadPixelsTS
#define GLFORM_DrawPixels LIST,
// Queries answer into the caller's memory or by return value, so they cannot wait for a list to
// run. They report the state as it is now: after glNewList with GL_COMPILE and glLineWidth(3),
// glGetFloatv still gives the width from before the list.
#define GLFORM_GetBooleanv DIRECT, __glim_GetBooleanvTS
#define GLFORM_GetClipPlane DIRECT, __glim_GetClipPlaneTS
#define GLFORM_GetDoublev DIRECT, __glim_GetDoublevTS
#define GLFORM_GetError DIRECT, __glim_GetErrorTS
#define GLFORM_GetFloatv DIRECT, __glim_GetFloatvTS
#define GLFORM_GetIntegerv DIRECT, __glim_GetIntegervTS
#define GLFORM_GetLightfv DIRECT, __glim_GetLightfvTS
#define GLFORM_GetLightiv DIRECT, __glim_GetLightivTS
#define GLFORM_GetMapdv DIRECT, __glim_GetMapdvTS
#define GLFORM_GetMapfv DIRECT, __glim_GetMapfvTS
#define GLFORM_GetMapiv DIRECT, __glim_GetMapivTS
#define GLFORM_GetMaterialfv DIRECT, __glim_GetMaterialfvTS
#define GLFORM_GetMaterialiv DIRECT, __glim_GetMaterialivTS
#define GLFORM_GetPixelMapfv DIRECT, __glim_GetPixelMapfvTS
#define GLFORM_GetPixelMapuiv DIRECT, __glim_GetPixelMapuivTS
#define GLFORM_GetPixelMapusv DIRECT, __glim_GetPixelMapusvTS
#define GLFORM_GetPolygonStipple DIRECT, __glim_GetPolygonStippleTS
#define GLFORM_GetString GETSTRING, __glim_GetStringTS
#define GLFORM_GetTexEnvfv DIRECT, __glim_GetTexEnvfvTS
#define GLFORM_GetTexEnviv DIRECT, __glim_GetTexEnvivTS
#define GLFORM_GetTexGendv DIRECT, __glim_GetTexGendvTS
#define GLFORM_GetTexGenfv DIRECT, __glim_GetTexGenfvTS
#define GLFORM_GetTexGeniv DIRECT, __glim_GetTexGenivTS
#define GLFORM_GetTexImage DIRECT, __glim_GetTexImageTS
#define GLFORM_GetTexParameterfv DIRECT, __glim_GetTexParameterfvTS
#define GLFORM_GetTexParameteriv DIRECT, __glim_GetTexParameterivTS
#define GLFORM_GetTexLevelParameterfv DIRECT, __glim_GetTexLevelParameterfvTS
#define GLFORM_GetTexLevelParameteriv DIRECT, __glim_GetTexLevelParameterivTS
// The typed queries also call this callee to answer the names of enable flags, so a change to it
// shows in glGetBooleanv and its siblings too.
#define GLFORM_IsEnabled DIRECT, __glimql_IsEnabledTS
#define GLFORM_IsList DIRECT, __glim_IsListTS
#define GLFORM_DepthRange LIST,
#define GLFORM_Frustum LIST,
#define GLFORM_LoadIdentity LIST,
#define GLFORM_LoadMatrixf LIST,
#define GLFORM_LoadMatrixd LIST,
#define GLFORM_MatrixMode LIST,
#define GLFORM_MultMatrixf LIST,
#define GLFORM_MultMatrixd LIST,
#define GLFORM_Ortho LIST,
#define GLFORM_PopMatrix LIST,
#define GLFORM_PushMatrix LIST,
#define GLFORM_Rotated LIST,
#define GLFORM_Rotatef LIST,
#define GLFORM_Scaled LIST,
#define GLFORM_Scalef LIST,
#define GLFORM_Translated LIST,
#define GLFORM_Translatef LIST,
#define GLFORM_Viewport LIST,
#define GLFORM_ArrayElement LIST,
#define GLFORM_BindTexture LIST,
// Array pointers and client enables are set immediately, while glArrayElement, glDrawArrays and
// glDrawElements go through the table. Compiling one of those draws reads the arrays at that
// moment, so the pointers must already be in place.
#define GLFORM_ColorPointer DIRECT, __QL_ColorPointerTS
#define GLFORM_DisableClientState DIRECT, __QL_DisableClientStateTS
#define GLFORM_DrawArrays LIST,
#define GLFORM_DrawElements LIST,
#define GLFORM_EdgeFlagPointer DIRECT, __QL_EdgeFlagPointerTS
#define GLFORM_EnableClientState DIRECT, __QL_EnableClientStateTS
#define GLFORM_IndexPointer DIRECT, __QL_IndexPointerTS
// The expression is used inside the entry, so c must be the parameter's name in the runtime's
// prototype. An index of 200 reaches the Indexf slot as 200.0; the pointer variant below reads its
// byte first, so no pointer reaches the slot.
#define GLFORM_Indexub INDEX, c
#define GLFORM_Indexubv INDEX, *c
#define GLFORM_InterleavedArrays DIRECT, __QL_InterleavedArraysTS
#define GLFORM_NormalPointer DIRECT, __QL_NormalPointerTS
#define GLFORM_PolygonOffset LIST,
#define GLFORM_TexCoordPointer DIRECT, __QL_TexCoordPointerTS
#define GLFORM_VertexPointer DIRECT, __QL_VertexPointerTS
#define GLFORM_AreTexturesResident DIRECT, __glim_AreTexturesResidentTS
#define GLFORM_CopyTexImage1D LIST,
#define GLFORM_CopyTexImage2D LIST,
#define GLFORM_CopyTexSubImage1D LIST,
#define GLFORM_CopyTexSubImage2D LIST,
#define GLFORM_DeleteTextures DIRECT, __glim_DeleteTexturesTS
#define GLFORM_GenTextures DIRECT, __glim_GenTexturesTS
#define GLFORM_GetPointerv DIRECT, __glimql_GetPointervTS
#define GLFORM_IsTexture DIRECT, __glim_IsTextureTS
// While a list is compiled, the slot receives the command for the list and the callee still runs
// at once; with no list compiled, both are called as well.
#define GLFORM_PrioritizeTextures PRIORITIZE, __glim_PrioritizeTexturesTS
#define GLFORM_TexSubImage1D LIST,
#define GLFORM_TexSubImage2D LIST,
#define GLFORM_PopClientAttrib DIRECT, __glimql_PopClientAttribTS
#define GLFORM_PushClientAttrib DIRECT, __glimql_PushClientAttribTS
