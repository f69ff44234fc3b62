/*
 * A filter in front of the Duktape compiler's constant lookup, included into
 * the engine's amalgamated source (see platform/CMakeLists.txt).
 *
 * duk__getconst() scans a function's first DUK__GETCONST_MAX_CONSTS_CHECK
 * constants for one that is duk_js_samevalue() to the new value before adding
 * it. Most lookups miss (every rule of a big proxy script brings a new text),
 * so each walks the whole window. The filter remembers two bits of each
 * constant in that window (a Bloom filter): when a bit of the new value is
 * clear, no constant there is the same value and the scan is skipped; when
 * both are set, the scan runs as before. A constant thus keeps the index it
 * always had, and the bytecode stays the same.
 *
 * Keys follow duk_js_samevalue(): strings (interned), objects and buffers are
 * the same value only as the same heap pointer; numbers are the same when
 * their bits are, except that every NaN is the same value (so all NaNs get
 * one key), while +0 and -0 differ (as their bits do). Other values get no key
 * and always scan.
 */
#if !defined(QV_DUK_CONSTANT_FILTER_H)
#define QV_DUK_CONSTANT_FILTER_H

#define QV_DUK_CONSTANT_FILTER_BITS 2048

typedef struct {
	duk_uint8_t bits[QV_DUK_CONSTANT_FILTER_BITS / 8];
} qv_duk_constant_filter;

/* Sets *key to the value's key; returns 0 for a value without one. */
DUK_LOCAL DUK_INLINE duk_bool_t qv_duk_constant_key(duk_tval *tv, duk_uint64_t *key) {
	if (DUK_TVAL_IS_HEAP_ALLOCATED(tv)) {
		*key = (duk_uint64_t) (duk_uintptr_t) DUK_TVAL_GET_HEAPHDR(tv);
		return 1;
	}
	if (DUK_TVAL_IS_NUMBER(tv)) {
		duk_double_t number = DUK_TVAL_GET_NUMBER(tv);
		if (DUK_ISNAN(number)) {
			*key = (duk_uint64_t) 0x7ff8000000000000ULL;
		} else {
			DUK_MEMCPY((void *) key, (const void *) &number, sizeof(*key));
		}
		return 1;
	}
	return 0;
}

/* The two bits of a key: high bits of a multiplicative hash, which spreads
 * the aligned low bits of heap pointers.
 */
DUK_LOCAL DUK_INLINE duk_uint64_t qv_duk_constant_hash(duk_uint64_t key) {
	return key * (duk_uint64_t) 0x9e3779b97f4a7c15ULL;
}
#define QV_DUK_CONSTANT_BIT1(hash) ((duk_uint_t) ((hash) >> 53))
#define QV_DUK_CONSTANT_BIT2(hash) ((duk_uint_t) ((hash) >> 42) & (QV_DUK_CONSTANT_FILTER_BITS - 1))
#define QV_DUK_CONSTANT_HAS(filter, bit) (((filter)->bits[(bit) >> 3] >> ((bit) &7)) & 1)

DUK_LOCAL DUK_INLINE void qv_duk_constant_filter_add(qv_duk_constant_filter *filter, duk_uint64_t key) {
	duk_uint64_t hash = qv_duk_constant_hash(key);
	duk_uint_t bit1 = QV_DUK_CONSTANT_BIT1(hash);
	duk_uint_t bit2 = QV_DUK_CONSTANT_BIT2(hash);
	filter->bits[bit1 >> 3] |= (duk_uint8_t) (1U << (bit1 & 7));
	filter->bits[bit2 >> 3] |= (duk_uint8_t) (1U << (bit2 & 7));
}

/* 0: no constant the filter was given has this key. */
DUK_LOCAL DUK_INLINE duk_bool_t qv_duk_constant_filter_may_hold(const qv_duk_constant_filter *filter, duk_uint64_t key) {
	duk_uint64_t hash = qv_duk_constant_hash(key);
	return QV_DUK_CONSTANT_HAS(filter, QV_DUK_CONSTANT_BIT1(hash)) && QV_DUK_CONSTANT_HAS(filter, QV_DUK_CONSTANT_BIT2(hash));
}

DUK_LOCAL DUK_INLINE void qv_duk_constant_filter_clear(qv_duk_constant_filter *filter) {
	DUK_MEMZERO((void *) filter->bits, sizeof(filter->bits));
}

#endif
