#!/usr/bin/env python3
"""Writes server/data/sample_products.json, the sample product groups a new
shop may start with (see modules/shop_settings/sample_data.hpp), and prints
the picture names it uses, for scripts/make_sample_pictures.c:

    python3 scripts/make_sample_products.py > /tmp/pictures.txt
"""
import json
import pathlib
import sys

OUT = pathlib.Path(__file__).resolve().parent.parent / "server" / "data" / "sample_products.json"

INDUSTRIES = {
    "fd9a9717-1934-5b0d-a6d1-a44f1bcb3967": "mypham", "48d869de-8ce6-5134-bdca-5b9340cc01a0": "thoitrang",
    "253e4bab-0a2b-5852-b9f1-fdc5c2786cff": "cafe", "41334e60-9886-5f0d-9d2e-5e87d251d482": "quanan",
    "105591ac-84e8-5b0f-9f35-d191c7b973d7": "taphoa", "445d2ddc-ea10-58d9-8fdd-eb27650ac9b3": "gas",
    "0cfbb7c6-4128-5176-9e73-9aa160abd0e0": "vattu", "a68541ea-cf0b-53e5-9d64-6460f017807b": "nongsan",
    "af158967-ff0c-59d0-924e-5c081b3f17c0": "giadung", "53d043c8-2105-5be3-b89a-a13455b8275a": "dienthoai",
    "3ce15dce-fa4e-5a80-b19c-c5dd7ba8655d": "dienmay", "0081722b-8fb7-53f7-b084-84b8fc6628d1": "nhathuoc",
    "15c55442-b30f-5c18-9ba7-abc348825b35": "mebe", "ec8b65c0-ac74-582d-bbea-609575016d79": "thucung",
    "757055a1-5a30-501c-a428-33efd696e3c4": "banh", "5cb4379e-4dec-523d-a6a1-55f8104df48a": "vanphong",
    "8e750774-d6b6-5cfb-a354-537db231a343": "bida", "c16e8fc4-65a3-59df-86cc-29e3d920b1e6": "spa",
    "5e1d4f48-db44-54fd-8d31-17fa923aea2c": "nail", "17c6bc7c-a036-52ff-a52f-e4355d28cb8b": "giatsay",
    "31d8175d-30c9-559e-80ac-64bb51321bc3": "gara", "862ba0cf-97b5-5a2b-b402-ab8d833d9ae6": "phongkham",
    "e11505f1-36af-58a6-b482-0f2070620076": "nhanghi", "cb609755-906f-59b6-8361-265d24abc557": "chothue",
}


def unit(price, cost=None, unit_name="", stock=None, rent=None, variant=None, second=False, base=""):
    """The 27 keys of a unit, in order; stock None means inventory off."""
    return {
        "enableInventory": stock is not None, "outOfStock": False, "noInventory": stock or 0, "noStoreNotSale": 0,
        "priceCost": cost if cost is not None else round(price * 0.7), "price": price,
        "unitBase": base, "unit": unit_name, "ratioToBaseUnit": 30 if second else 1, "valueWarningInventory": 0,
        "unitId": 1 if second else 0, "pricePromotion": None, "priceWholesale": None, "barCode": None,
        "skuCode": None, "weight": 0, "isForRent": rent is not None, "priceRent": rent or 0, "isTopping": False,
        "toppingIds": [], "ingredientIds": [], "ingredientQuantities": {}, "type": 1,
        "variantImages": [variant] if variant else [], "arrayPriceWholesales": [], "priceListIds": [],
        "priceListData": {},
    }


def group(name, images, classifies):
    return {
        "productName": name, "categories": [], "categoryId": None, "description": "", "location": "",
        "internalNote": "", "videos": [], "publicOnWeb": False, "labelId": None, "images": images,
        "productClassifies": classifies,
    }


def simple(name, image, price, **kw):
    """A group of one classify and one unit; image None for none."""
    images = image if isinstance(image, list) else ([image] if image else [])
    return group(name, images, [{"properties": [], "productUnits": [unit(price, **kw)]}])


def gas():
    lpg = simple("Khí hóa lỏng LPG (nước gas)", None, 30000, unit_name="Kg", stock=500, rent=0)
    u = lpg["productClassifies"][0]["productUnits"][0]
    u["isChargeByHour"] = False
    u["metaInfo"] = None
    u["hasReducedValue"] = True
    return [
        simple("Vỏ Gas Total 12KG", "gasgao-total.jpg", 350000, unit_name="Vỏ", stock=20),
        simple("Gas Total 12KG", "gasgao-total.jpg", 420000, unit_name="Bình", stock=30),
        simple("Vỏ Gas ELF 12KG", "gasgao-elf.jpg", 380000, unit_name="Vỏ", stock=20, rent=50000),
        simple("Gas ELF 12KG", "gasgao-elf.jpg", 450000, unit_name="Bình", stock=30, rent=60000),
        simple("Bếp khè IKURA", "gasgao-bepkhe.jpg", 250000, unit_name="Cái", stock=10, rent=20000),
        simple("Dây khè", "gasgao-daykhe.jpg", 60000, unit_name="Sợi", stock=25),
        simple("Gạo dẻo bầu", "gasgao-gaodeo.jpg", 18000, unit_name="Kg", stock=200),
        simple("Gạo ST 25", "gasgao-gaost25.jpg", 32000, unit_name="Kg", stock=200),
        lpg,
    ]


def services(pairs, unit_name="Lần"):
    return [simple(name, image, price, unit_name=unit_name) for name, image, price in pairs]


def goods(triples, unit_name="Cái", stock=50):
    return [simple(name, image, price, unit_name=unit_name, stock=stock) for name, image, price in triples]


def polo():
    classifies = []
    for colour, image in (("Kem", "kem.jpg"), ("Trắng", "trang.jpg"), ("Xám", "xam.jpg")):
        for size in ("M", "L", "XL"):
            classifies.append({"properties": [{"key": "Màu", "value": colour}, {"key": "Size", "value": size}],
                               "productUnits": [unit(250000, unit_name="Cái", stock=10, variant=image)]})
    return group("Polo Men GL chất cotton", [], classifies)


def sandal():
    classifies = [{"properties": [{"key": "Màu", "value": colour}],
                   "productUnits": [unit(320000, unit_name="Đôi", stock=8, variant=image)]}
                  for colour, image in (("Đen", "sandal-den.jpg"), ("Kem đen", "sandal-kemden.jpg"))]
    return group("Sandal hở gót da bóng phối gót vuông 5P", ["sandal-den.jpg", "sandal-kemden.jpg"], classifies)


def kokomi():
    return group("Mì kokomi", ["taphoa-mi.jpg"], [{"properties": [], "productUnits": [
        unit(4000, cost=3200, unit_name="Gói", stock=300, base="Gói"),
        unit(115000, cost=96000, unit_name="Thùng", stock=0, second=True, base="Gói")]}])


def bida():
    hours = simple("Tiền giờ Bida", "bida.jpg", 50000, unit_name="Giờ", cost=0)
    u = hours["productClassifies"][0]["productUnits"][0]
    u["isChargeByHour"] = True

    def ranges(day_price, night_price):
        return [{"from": "08:00", "to": "17:00", "price": day_price},
                {"from": "17:00", "to": "23:59", "price": night_price}]

    u["metaInfo"] = {"chargeByHourTables": [{"days": [2, 3, 4, 5, 6], "timeRanges": ranges(50000, 70000)},
                                            {"days": [7, 1], "timeRanges": ranges(70000, 90000)}]}
    return [hours, simple("Nước coca", "coca.jpg", 15000, unit_name="Lon", stock=100)]


def toppings():
    out = []
    for name, price in (("Trân châu đen", 5000), ("Pudding trứng", 7000), ("Kem cheese", 10000),
                        ("Thạch trái cây", 6000), ("Shot espresso", 10000)):
        entry = simple(name, None, price, unit_name="Phần")
        u = entry["productClassifies"][0]["productUnits"][0]
        u["isTopping"] = True
        u["isIngredient"] = False
        u["allowDirectSelling"] = False
        out.append(entry)
    return out


def dress(name, image, price, rent):
    return simple(name, image, price, unit_name="Bộ", stock=3, rent=rent)


LISTS = {
    "gas": gas(),
    "giatsay": services([("Quần áo", "giatsay-quanao.jpg", 15000), ("Mềm bông, rèm cửa", "giatsay-membong.jpg", 25000),
                         ("Chăn ga mỏng", "giatsay-changa.jpg", 30000), ("Xử lý vết bẩn", "giatsay-vetban.jpg", 20000)],
                        "Kg"),
    "spa": services([("Cắt tóc", "spa-cattoc.jpg", 80000), ("Nhuộm tóc", "spa-nhuomtoc.jpg", 350000),
                     ("Điều trị tóc hư tổn", "spa-dieutri.jpg", 500000), ("Rửa mặt và tẩy trang", "spa-ruamat.jpg", 120000),
                     ("Điều trị mụn", "spa-mun.jpg", 300000)])
    + goods([("Dầu gội mọc tóc", "spa-daugoi.jpg", 220000)], "Chai"),
    "taphoa": [kokomi()] + goods([("Giấy vệ sinh Puri Premium Quality 3 lớp", "taphoa-giayvesinh.jpg", 65000),
                                  ("Thuốc lá 555", "taphoa-thuocla.jpg", 35000)], "Gói"),
    "dienmay": goods([("Máy Giặt AQUA AQD-A1051G.S", "dienmay-maygiat.jpg", 5490000),
                      ("Điều hoà Media MSAGA-18CRDN8", "dienmay-dieuhoa.jpg", 11990000),
                      ("Máy Xay Sinh Tố SUNHOUSE SHD-5322", "dienmay-sinhto.jpg", 690000),
                      ("Nồi chiên Rapido 8 Lít", "dienmay-noichien.jpg", 1590000)], stock=5)
    + services([("Công lắp điều hòa", "dienmay-cong.jpg", 300000)]),
    "dienthoai": goods([("Oppo A31 - Hàng Cty", "oppo.jpg", 3290000), ("11 Pro Max - 64GB -Pin 100", "iphong11pro.jpg", 8990000),
                        ("Iphone 11 - Vàng - 64GB - Pin 100", "iphonevang.jpg", 6490000),
                        ("Redmi A2 -2/32 - Mới", "redmi.jpg", 1790000)], "Máy", 3),
    "mypham": goods([("TẮM TRẮNG MỀM", "tamtrangmem.jpg", 350000), ("SỮA RỬA MẶT", "suaruamat.jpg", 180000),
                     ("SERUM NÁM", "serumxam.jpg", 450000), ("COMBO MỤN", "combomun.jpg", 590000),
                     ("Nước hoa Ysl Black Opium 10ml", "nuochoa.jpg", 390000)], "Hộp", 20),
    "cafe": services([("Cà Phê Đen", "capheden.jpg", 20000), ("Trà sữa truyền thống", "trasuatruyenthong.jpg", 30000),
                      ("Trà đào cao sả", "tradaocamsa.jpg", 35000)], "Ly"),
    "quanan": services([("Trứng chiên thịt/nấm", "trungchien.jpg", 35000), ("Đậu hủ dồn thịt chiên", "dauhu.jpg", 40000),
                        ("Bánh Khoai Mì Dừa Non Nướng", "banhkhoai.jpg", 25000), ("Bánh Đúc", "banhduc.jpg", 20000)],
                       "Phần"),
    "vattu": goods([("Bạt tấm", "battam.jpg", 120000), ("Xô Việt Nhật", "xovietnhat.jpg", 45000),
                    ("Túi bọc bưởi", "tuibocbuoi.jpg", 900), ("CANXI BO KẼM (500ML)", "canxi.jpg", 85000),
                    ("SIÊU CHẶN ĐỌT ( 500ML)", "chandon.jpg", 95000)]),
    "nhathuoc": goods([("Sủi ion SPORI", "suiion.jpg", 55000), ("Viên ngậm Tyrotab", "viengam.jpg", 25000),
                       ("Khẩu trang sen việt 50c", "khautrang.jpg", 40000)], "Hộp"),
    "thoitrang": [polo(), sandal()],
    "nongsan": goods([("Lê Sữa size 34 ( NK 07.05)", "le.jpg", 95000), ("Quýt Úc size 36", "quyt.jpg", 120000),
                      ("Chả Cá Nha Trang ( Loại Ngon )", "chaca.jpg", 180000),
                      ("Chả ram tôm đất size Đại (hàng đặt trước)", "chatom.jpg", 150000)], "Kg", 30),
    "giadung": goods([("Chảo Rapido trắng 24cm thanh lý", "chao.jpg", 199000), ("Bộ lau nhà xô gấp gọn", "launha.jpg", 259000),
                      ("Sét 3 hộp đựng quần áo có khung thép mẫu kẻ", "hopdung.jpg", 229000)], "Bộ", 10),
    "thucung": goods([("Túi cá ngừ JOYNECO bổ sung cá hồi 60g", "thucung-tuicangu.jpg", 18000),
                      ("Que gặm hương sữa 120g", "thucung-quegam.jpg", 45000),
                      ("Súp thưởng mix vị Gà - Sữa - Trứng Cá / Cá Ngừ - Gà - Cá Thu", "thucung-sup.jpg", 65000)], "Gói"),
    "banh": goods([("Bánh kem Flower Of Love", "banh-sinhnhat1.jpg", 350000),
                   ("Bánh Kem LiLy Garden", "banh-sinhnhat2.jpg", 420000),
                   ("MŨ SINH NHẬT", "banh-sinhnhat3.jpg", 10000)], stock=20),
    "vanphong": goods([("Bút bi Thiên Long TL08 - xanh ngòi 0.8", "vanphong-butbi.jpg", 4000),
                       ("Giấy Decal in Tem Trà Sữa 50x30 (25 mét)", "vanphong-giayin.jpg", 75000),
                       ("Tập 96 trang DANABOOK (4 ô ly) - 60gsm", "vanphong-vo.jpg", 9000)], stock=100),
    "mebe": goods([("Combo 2 Tắm gội dịu nhẹ như bông Johnson baby cotton touch 200ml", "mebe-tamgoi.jpg", 189000),
                   ("Gối chống trào ngược cho bé sơ sinh RoYal Nhiều màu", "mebe-goi.jpg", 320000),
                   ("Khăn gạc tắm 4 lớp Animo T2111_NBA002 (75x85cm,1 cái)", "mebe-khan.jpg", 85000)], stock=15),
    "nail": services([("Nail", "nail-1.jpg", 150000), ("Mi", "nail-2.jpg", 200000), ("Lông mày", "nail-3.jpg", 300000)]),
    "gara": services([("Rửa xe", "gara-ruaxe.jpg", 50000), ("Cứu hộ", "gara-cuuho.jpg", 500000),
                      ("Bảo dưỡng", "gara-baoduong.jpg", 800000)]),
    "phongkham": services([("Xét nghiệmm máu", "phongkham-xetnghiemmau.jpg", 250000),
                           ("Siêu âm thai 4D", "phongkham-sieuamthai.jpg", 400000),
                           ("Xét nghiệmm nước tiểu", "phongkham-xetnghiemnuoctieu.jpg", 120000)]),
    "nhanghi": services([("Phòng 101", "nhanghi-101.jpg", 300000), ("Phòng 201", "nhanghi-201.jpg", 350000)], "Đêm")
    + goods([("Bò húc", "nhanghi-bohuc.jpg", 15000)], "Lon"),
    "chothue": [dress("Váy dài gắn hoa vòng cổ", "chothue-vayhoa.jpg", 1200000, 250000),
                dress("Váy ren đi biển", "chothue-vayren.jpg", 800000, 180000),
                dress("Váy tacta vai bồng chân bồng xoè", "chothue-vaytacta.jpg", 1500000, 300000)],
    "bida": bida(),
}

# One entry of each of 15 lists, two of spa, copied whole.
KHAC = [("taphoa", "Mì kokomi"), ("thoitrang", "Sandal hở gót da bóng phối gót vuông 5P"),
        ("quanan", "Bánh Khoai Mì Dừa Non Nướng"), ("dienmay", "Nồi chiên Rapido 8 Lít"),
        ("dienthoai", "11 Pro Max - 64GB -Pin 100"), ("giadung", "Bộ lau nhà xô gấp gọn"),
        ("nhathuoc", "Khẩu trang sen việt 50c"),
        ("mebe", "Combo 2 Tắm gội dịu nhẹ như bông Johnson baby cotton touch 200ml"),
        ("thucung", "Que gặm hương sữa 120g"), ("banh", "Bánh kem Flower Of Love"),
        ("vanphong", "Tập 96 trang DANABOOK (4 ô ly) - 60gsm"), ("spa", "Điều trị mụn"), ("spa", "Cắt tóc"),
        ("giatsay", "Xử lý vết bẩn"), ("gara", "Rửa xe"), ("phongkham", "Siêu âm thai 4D"),
        ("chothue", "Váy dài gắn hoa vòng cổ")]


def main():
    lists = dict(LISTS)
    lists["khac"] = [next(e for e in LISTS[key] if e["productName"] == name) for key, name in KHAC]
    lists["cafeToppings"] = toppings()
    document = {
        "industries": INDUSTRIES,
        "lists": lists,
        "cafeToppingNames": {"Cà Phê Đen": ["Kem cheese", "Shot espresso"],
                             "Trà sữa truyền thống": ["Trân châu đen", "Pudding trứng", "Kem cheese"],
                             "Trà đào cao sả": ["Trân châu đen", "Thạch trái cây"]},
        "gasRecall": [["Gas Total 12KG", "Vỏ Gas Total 12KG"], ["Gas ELF 12KG", "Vỏ Gas ELF 12KG"]],
    }
    OUT.write_text(json.dumps(document, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    pictures = set()
    for entries in lists.values():
        for entry in entries:
            pictures.update(entry["images"])
            for classify in entry["productClassifies"]:
                for u in classify["productUnits"]:
                    pictures.update(u["variantImages"])
    print("\n".join(sorted(pictures)))
    print(f"{len(lists)} lists, {sum(len(v) for v in lists.values())} entries, {len(pictures)} pictures",
          file=sys.stderr)


if __name__ == "__main__":
    main()
