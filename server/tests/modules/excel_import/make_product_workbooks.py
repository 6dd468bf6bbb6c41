"""Writes the product-sheet workbooks of the product import tests.

Run by the tests with a python that has openpyxl:  make_product_workbooks.py OUT_DIR
"""
import sys

import openpyxl

out = sys.argv[1]

HEADERS = ["STT", "Tên sản phẩm", "Thuộc tính", "Giá bán", "Giá vốn", "Giá sỉ", "Giá \nkhuyến mãi",
           "Quản lý \ntồn", "Tồn kho", "Lưu kho \nkhông bán", "Cảnh báo \ntồn", "Loại \nsản phẩm", "Mã SKU",
           "Danh mục", "Đơn vị", "Hệ số \nđơn vị", "Đơn vị \ncơ bản", "Mã vạch", "Hiển thị \nở Website",
           "Là topping", "Sản phẩm \nbán kèm", "Sản phẩm \nthành phần", "Mô tả \nsản phẩm", "Ảnh \nsản phẩm",
           "Ảnh \nphân loại", "Khối lượng(gram)", "Vị trí", "Cho thuê", "Giá thuê", "Giá thuê theo ngày"]


def product_book(path, rows, title="Sản phẩm"):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = title
    ws.append(HEADERS)
    for n, cells in enumerate(rows, start=1):
        row = [None] * len(HEADERS)
        row[0] = n
        for key, value in cells.items():
            row[HEADERS.index(key)] = value
        ws.append(row)
    wb.create_sheet("Hướng dẫn")["A1"] = "không đọc"
    wb.save(f"{out}/{path}")


def main_road():
    product_book("products_main.xlsx", [
        # row 2: names a topping and an ingredient made by rows below it
        {"Tên sản phẩm": "Trà sữa", "Giá bán": 30000, "Loại \nsản phẩm": "Combo đóng gói",
         "Mã SKU": "TS1", "Danh mục": "đồ uống", "Đơn vị": "Ly", "Sản phẩm \nbán kèm": "TP1",
         "Sản phẩm \nthành phần": "NL1[2]", "Giá sỉ": "28000(10) 26000(50)"},
        # rows 3-4: one product with two units
        {"Tên sản phẩm": "Nước suối", "Giá bán": 6000, "Giá vốn": 5000, "Quản lý \ntồn": "Bật quản lý",
         "Tồn kho": 120, "Mã SKU": "NS1", "Danh mục": "Đồ uống\nBánh kẹo", "Đơn vị": "Chai",
         "Hệ số \nđơn vị": 1, "Đơn vị \ncơ bản": "Chai"},
        {"Tên sản phẩm": "nước suối", "Giá bán": 65000, "Giá vốn": 1, "Tồn kho": 999, "Mã SKU": "NS12",
         "Đơn vị": "Thùng", "Hệ số \nđơn vị": 12, "Đơn vị \ncơ bản": "Chai"},
        {"Tên sản phẩm": "Trân châu", "Giá bán": 5000, "Là topping": "Có", "Mã SKU": "TP1"},
        {"Tên sản phẩm": "Sữa đặc", "Giá bán": 1000, "Mã SKU": "NL1", "Danh mục": "Nguyên liệu"},
        # row 7: the file's SKU again; rows 8-9: the shop's name and SKU
        {"Tên sản phẩm": "Nước khoáng", "Mã SKU": "NS1"},
        {"Tên sản phẩm": "BÁNH QUY", "Mã SKU": "BQ2"},
        {"Tên sản phẩm": "Kẹo", "Mã SKU": "BQ1"},
    ])


def unresolved():
    product_book("products_unresolved.xlsx", [
        {"Tên sản phẩm": "Bánh mì", "Loại \nsản phẩm": "Hàng chứa thành phần", "Mã SKU": "BM1",
         "Sản phẩm \nthành phần": "KHONGCO[1]"},
        {"Tên sản phẩm": "Xôi", "Mã SKU": "X1"},
    ])


def refused():
    product_book("products_bad_row.xlsx", [{"Tên sản phẩm": "A"}, {"Tên sản phẩm": "B", "Giá bán": "440000đ"}])
    product_book("products_no_sheet.xlsx", [{"Tên sản phẩm": "A"}], title="San pham")


def big():
    rows = []
    for n in range(600):
        rows.append({"Tên sản phẩm": f"Hàng {n}", "Mã SKU": f"H{n}", "Giá bán": 1000 + n})
    product_book("products_big.xlsx", rows)


main_road()
unresolved()
refused()
big()
