#pragma once
// A key and signatures made by Debian's minisign 0.11 for the tests
// (`minisign -G -W`, then `minisign -S` for the prehashed form and
// `minisign -S -l` for the plain one, over kData). The secret keys were thrown away.
namespace orvane::fixture {

inline const char* kKey =
    "untrusted comment: minisign public key DAC853D93C7EC5A6\n"
    "RWSmxX482VPI2jyrIgLVCK2mevfNrLgTaHNErx+Mv0Ks11nK99se6fJL\n";
inline const char* kOtherKey =
    "untrusted comment: minisign public key 6B401CCE1886F34A\n"
    "RWRK84YYzhxAa1r9YlBG/Fp2rEwoeMVjvEhGoflzAEvF3ucGIs4HnhV4\n";
inline const char* kData = "Orvane 1.0.51\n";
inline const char* kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUSmxX482VPI2iu57NrM4KoPTAwUPy2hv45dSaqApzpg+tx3S5tshcDjlDrAnrkR9c9IrSd7rnhi+L5HXihKhF66QDLTX73GHwg=\n"
    "trusted comment: timestamp:1767139200 file:Orvane-1.0.51-x86_64.AppImage\n"
    "XiCuKVUCJQ1l9TPaBT2b5DJ+7otc3cqhFNasDo3LMLHqq287AIr0oqJC3azLjmnxJ5QcO22FqRHDHxCQkDnlDg==\n";
inline const char* kPlain =
    "untrusted comment: signature from minisign secret key\n"
    "RWSmxX482VPI2ojpNBVRFMfIAQTXBIdesjrqWY70JQUvDYo3mQuK7jnqRtxaehe7WvUQ3r1+LZSCWT1lPTT4kkNWne7T+S3+OwI=\n"
    "trusted comment: timestamp:1767139200 file:Orvane-1.0.51-x86_64.AppImage\n"
    "m50TGQlUBRxGDh3LW+3apCunpHmeAPUiQjJGcyoJsmH7+Zp5f02OwtMagZAA71JzKqss5z3nwJL9BWLpFRkUCQ==\n";

}  // namespace orvane::fixture
