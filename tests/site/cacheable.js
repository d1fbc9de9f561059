// Served with "Cache-Control: max-age=3600, immutable" (serve_https.py): fresh in the cache for an
// hour, and not revalidated on a plain reload.
'use strict';
window.cacheable = true;
