// Ends one expansion of listops.def: every row macro undefined again.
#undef LISTOP_ARGS
#undef LISTOP_COUNTED
#undef LISTOP_VECTOR
#undef LISTOP_RECT
#undef LISTOP_PIPE
#undef LISTOP_OWN
#undef LISTOP_NONE
