#!/usr/bin/env bash
# A first session with the server, as a newcomer pastes it into a shell while
# `bash scripts/run.sh` serves in another terminal: read the app key, check
# /local/status, set up a shop with a PIN, then, with the session token, add a
# product and ring up a sale of it. Each answer is printed; the script stops
# at the first one that is not a success.
#
#   bash scripts/first_session.sh [port]
#
# The key is read where scripts/run.sh writes it ($XDG_RUNTIME_DIR/mirel or
# ~/.config/mirel); MIREL_APP_KEY_FILE names another file.
set -euo pipefail
PORT=${1:-5328}
KEY_FILE=${MIREL_APP_KEY_FILE:-${XDG_RUNTIME_DIR:-$HOME/.config}/mirel/app-key}

# Prints an answer and stops unless it is a success ("error":null).
show() {
  echo "$1"
  case "$1" in *'"error":null'*) ;; *) echo "first session: unexpected answer" >&2; exit 1 ;; esac
}

# --- the session ---------------------------------------------------------
KEY=$(cat "$KEY_FILE")
API=http://127.0.0.1:$PORT
TOKEN=""
api() { curl -sS -H "x-app-key: $KEY" -H "token: $TOKEN" -H 'Content-Type: application/json' "$@"; }
# The first text value of a key in an answer.
value() { grep -o "\"$1\":\"[^\"]*\"" | head -1 | cut -d'"' -f4; }

# Is there a shop yet?
show "$(api $API/local/status)"

# Set up the shop with the PIN 1234; the answer holds the session token.
SETUP=$(api $API/local/setup -d '{"shopName": "Tiệm Hoa", "pin": "1234"}')
show "$SETUP"
TOKEN=$(echo "$SETUP" | value token)
SHOP=$(echo "$SETUP" | value shopId)

# A product: one group with one unit, 15,000 a cup.
PRODUCT=$(api $API/product/createGroup -d '{
  "productName": "Trà đào", "images": [], "categories": [], "description": null, "publicOnWeb": true,
  "productClassifies": [{"properties": [], "productUnits": [{
    "unitId": 0, "unit": "Ly", "unitBase": "Ly", "ratioToBaseUnit": 1, "type": 1,
    "price": 15000, "pricePromotion": null, "priceWholesale": null, "barCode": null, "skuCode": "TD01",
    "valueWarningInventory": 0, "noStoreNotSale": 0, "isTopping": false,
    "toppingIds": [], "ingredientIds": [], "ingredientQuantities": {}}]}]}')
show "$PRODUCT"
PRODUCT_ID=$(echo "$PRODUCT" | value productId)

# Ring up two cups for a walk-in customer (the shop itself), paid in cash.
NOW=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
show "$(api $API/sellOrder/create -d '{
  "contactId": "'"$SHOP"'", "time": "'"$NOW"'", "enableWholeSalePrice": false, "enableDelivery": false,
  "productAmount": 30000, "netAmount": 30000, "discountType": "$", "discountValue": 0,
  "moneyPromotion": 0, "moneyDiscount": 0, "transportFee": 0,
  "moneyPay": 30000, "moneyFromCustomer": 30000, "typeOfMoneyId": "5be899f0-d00b-5992-8d6e-0f4da70c5d86",
  "SellLines": [{"productId": "'"$PRODUCT_ID"'", "quantity": 2, "price": 15000, "priceReal": 15000,
                 "productAmount": 30000}]}')"
